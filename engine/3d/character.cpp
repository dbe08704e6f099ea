/*
 * Loads a character's body from a CHR file and drives it for the scripts: placement on the current
 * location's floors, looking, animation, colour, sound, bones and shadows. LoadCharacterMesh opens
 * the file and hands kav::ReadChr callbacks that fill texture, sound and mesh banks, then applies
 * the file's box, offset, volume and priority. The constructor and both shadow-mesh loaders go
 * through it. Most methods forward to the body and then the shadow mesh through BothMeshes, and do
 * nothing without a body. Errors become the pending script error tagged with this source name and
 * the raising line; warnings go through the services' print.
 */
#include "3d/character.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "audio/bsound.h"
#include "audio/sound_bank.h"
#include "3d/dk_shadow.h"
#include "core/services.h"
#include "frame/diagnostics.h"
#include "location/floor.h"
#include "location/location.h"
#include "location/sfx_sound.h"
#include "math/project.h"
#include "render/zuravave.h"
#include "resources/file_gzip.h"
#include "resources/search_roots.h"

namespace {

// Source name attached to every error raised through Raise in this file.
constexpr const char* kSource = "cCharacter";
constexpr int kDefaultEffectVolume = 63;
// Given to every mesh LoadCharacterMesh returns, shadow meshes included, until SetPriority changes
// the body's value.
constexpr short kCharacterPriority = 8;
// Fixed light direction used for every stencil shadow set up by LoadShadowStencil.
const math::Vec3 kStencilLight{-0.69f, 0.107f, 0.344f};

// Callers pass __LINE__, so each pending error points at the statement that raised it.
void Raise(unsigned line, const std::string& message) { kav::SetPendingError(kSource, line, message); }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer. vsnprintf cuts longer output to 1023 characters plus the
// terminator instead of writing past the end, so a very long path in a message is truncated.
std::string Printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Null when there is no engine; the texture section then reports failure and the load stops.
gfx::Device* DeviceOf(const CharacterServices& services) {
    return services.engine ? services.engine->GetDevice() : nullptr;
}

// The frame "loc_position" in world space (the body's placement); identity when missing.
math::Matrix LocPosition(DkObject3d& mesh) {
    math::Matrix m = math::Matrix::Identity();
    // A mesh without the frame falls back to its world matrix, not to the identity start value.
    if (!mesh.GetRealPositionAndDirection(m)) m = mesh.World();
    return m;
}

// Multiplies the row vector (x, y, z, 1) by m and keeps w. ComputeScreenRect uses it only to see
// whether a point lies behind the camera (w < 0). With the identity matrix, (1, 2, 3) gives (1, 2,
// 3, 1).
math::Vec4 TransformRow(const math::Vec3& v, const math::Matrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}

// The body's box corners in world space: offset, then the "loc_position" placement.
std::array<math::Vec3, 8> WorldCorners(DkObject3d& body) {
    const Shared3DInfo& info = body.SharedInfo();
    // Row vectors apply the left matrix first, so corners are shifted by the box offset in the
    // body's own space before being placed in the world.
    const math::Matrix m =
        math::MatrixTranslation(info.boxOffset.x, info.boxOffset.y, info.boxOffset.z) * LocPosition(body);
    std::array<math::Vec3, 8> out;
    for (int i = 0; i < 8; ++i) out[size_t(i)] = math::TransformCoord(info.corners[i], m);
    return out;
}

// Builds the list quoted in animation errors, for example "walk, run". A body with no animations
// gives the fixed sentence instead.
std::string AnimationList(DkObject3d& body) {
    const std::vector<std::string> names = body.GetAnimationNames();
    if (names.empty()) return "No animation found";
    std::string out;
    // The separator goes only before the second and later names, so there is no trailing comma.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

}  // namespace

// --- loading ---

bool LoadCharacterMesh(const CharacterServices& services, const std::string& path, bool absolute,
                       CharacterMesh& out) {
    // Clears everything, so a reused CharacterMesh carries no mesh, error or invalidHeader flag
    // from an earlier load.
    out = CharacterMesh{};
    std::string full = path;
    if (!absolute) {
        // Relative paths are looked up in the installation paths. A failed lookup reports the path
        // as given; an open failure below reports the resolved one.
        const std::optional<std::string> found = kav::ResolvePath(path, false);
        if (!found) {
            out.error = "Cannot find character file in installation paths: " + path;
            return false;
        }
        full = *found;
    }
    auto file = std::make_shared<kav::FileGZip>(full);
    if (!file->IsOpen()) {
        out.error = "Cannot open character file: " + full;
        return false;
    }
    kav::Reader read = kav::MakeReader(std::shared_ptr<kav::File>(std::move(file)));

    gfx::Device* device = DeviceOf(services);
    std::vector<DkTexturePtr> textures;
    SoundBank sounds;
    std::vector<AnimSoundPtr> animSounds;
    DkObject3dPtr mesh;
    kav::ChrSections sections;
    // The callbacks capture locals by reference and are used only inside ReadChr. The mesh
    // callback hands LoadMesh whatever textures and animation sounds the other callbacks have
    // gathered by then.
    sections.textures = [&](kav::Reader& r) {
        return device && DkTexture::CreateBankFromFRM(r, device, textures);
    };
    sections.sounds = [&](kav::Reader& r) {
        // Without a sound system, the bank goes to kav::SkipSoundBank instead of being loaded, and
        // animSounds stays empty for the mesh.
        if (!services.sound) return kav::SkipSoundBank(r);
        sounds = LoadSound(*services.sound, r);
        animSounds = kav::AnimSoundsOf(sounds);
        return true;
    };
    sections.mesh = [&](kav::Reader& r) {
        mesh = LoadMesh(r, device, textures, &animSounds);
        return bool(mesh);
    };
    // The warning about an old export is printed between two blank lines, and only when a print
    // function is set.
    sections.oldVersion = [&] {
        if (!services.print) return;
        services.print("");
        services.print(Printf("!!WARNING Load %s old version export the new version characters!!", path.c_str()));
        services.print("");
    };

    const kav::ChrStatus status = kav::ReadChr(read, sections, out.file);
    // Flagged apart from other failures so the shadow loaders can stay silent about files that are
    // not CHR files.
    if (status == kav::ChrStatus::InvalidHeader) {
        kav::ErrorMessage("Invalid CHR file!");
        out.invalidHeader = true;
        out.error = "Invalid CHR file: " + path + " does not start with 'CHR'";
        return false;
    }
    if (status != kav::ChrStatus::Ok) {
        out.error = kav::ChrStatusMessage(status, path, out.file.version);
        return false;
    }
    const kav::ChrFile& chr = out.file;
    // The box offset is applied only when the file carries one; the box is always set.
    if (chr.hasBoxOffset) mesh->SetBoxOffset(chr.boxOffset[0], chr.boxOffset[1], chr.boxOffset[2]);
    mesh->SetBox(chr.box[0], chr.box[1], chr.box[2]);
    // The effect volume is read once, here. A later change to the global volume reaches this mesh
    // only through SetSoundVolume.
    mesh->SetSoundVolume(services.effectVolume ? services.effectVolume() : kDefaultEffectVolume);
    mesh->SetPriority(kCharacterPriority);
    out.mesh = std::move(mesh);
    return true;
}

// --- cCharacter ---

cCharacter::cCharacter(const CharacterServices& services, const std::string& path, bool absolute,
                       const std::string& vertexEffect, const std::string& pixelEffect)
    : services_(services), name_(path) {
    // On failure the object is still constructed, with body_ null and the error pending.
    CharacterMesh loaded;
    if (!LoadCharacterMesh(services_, path, absolute, loaded)) {
        // Not a character file either: a character without a body would be a failure that
        // looks like success, so it is refused like any other damage.
        Raise(__LINE__, loaded.error);
        return;
    }
    body_ = loaded.mesh;
    // The file's speeds and interpolation time replace the member defaults, for example
    // interpolationTime_ 0.125.
    speed_[0] = loaded.file.speed[0];
    speed_[1] = loaded.file.speed[1];
    interpolationTime_ = loaded.file.interpolationTime;
    // Pointers into the body's frames. They stay meaningful only while this body lives, which is
    // why Clone rebuilds them.
    boneMap_ = body_->GetFrameMatrixMap();
    // Both effect paths are checked before either is stored, so a failed check leaves both members
    // empty.
    if (!vertexEffect.empty() && !pixelEffect.empty()) {
        for (const std::string* effect : {&vertexEffect, &pixelEffect}) {
            if (!kav::ResolvePath(*effect, false)) {
                Raise(__LINE__, "Cannot open effect file: " + *effect);
                return;
            }
        }
        // Kept for a shader path; the fixed-function drawing does not use them.
        vertexEffect_ = *kav::ResolvePath(vertexEffect, false);
        pixelEffect_ = *kav::ResolvePath(pixelEffect, false);
    }
}

void cCharacter::Print(const std::string& text) const {
    if (services_.print) services_.print(text);
}

// position_ is what CalcPosition uses as the reference height and what FloorChanged converts to
// the collision map.
void cCharacter::SetWorldPosition(float x, float y, float z) {
    BothMeshes([&](DkObject3d& m) { m.SetWorldPosition(x, y, z); });
    position_ = {x, y, z};
}

// Moves the meshes but leaves position_ unchanged, so later CalcPosition and FloorChanged calls
// still use the old stored position.
void cCharacter::SetRealPosition3d(float x, float y, float z) {
    BothMeshes([&](DkObject3d& m) { m.SetWorldPosition(x, y, z); });
}

void cCharacter::ResetPosition() {
    BothMeshes([](DkObject3d& m) { m.SetWorldPosition(0, 0, 0); });
    position_ = {0, 0, 0};
}

// Snaps the point onto the current floor's collision map, printing a warning when snapping fails,
// then looks for the floor height there. Only when a height is found does the character move.
cCharacter::Point2 cCharacter::CalcPosition(Point2 point, cLocation& location) {
    auto [x, y] = point;
    const kav::cLogic& logic = location.Floors().Current();
    if (!logic.SnapToCollisionMap(x, y)) {
        const kav::CellPos cell = location.ConvertCMapCoordinates({x, y});
        Print(Printf("Character '%s' was placed outside the collision map, at position (%u, %u)", name_.c_str(),
                     unsigned(cell.column), unsigned(cell.row)));
    }
    // Where floor triangles overlap, the one nearest the character's height wins.
    const std::shared_ptr<kav::DkFloor>& floor = logic.Floor();
    math::Vec3 world;
    bool found = false;
    if (floor) {
        world = floor->CMapToWorldNoHeight(x, y);
        // The stored height is the reference. A character last placed at y = 3 on overlapping
        // stairs takes the triangle whose height is nearest 3.
        found = floor->HeightNear(world.x, world.z, position_.y, world.y);
    }
    if (!found) {
        const kav::CellPos cell = location.ConvertCMapCoordinates({x, y});
        // This error is tagged "cLocation", not kSource. The printed line that follows names the
        // character involved.
        kav::SetPendingError("cLocation", __LINE__,
                             Printf("Point (%d,%d) is outside the current floor (%d)", int(cell.column),
                                    int(cell.row), location.GetCurrentFloor()));
        Print(Printf("While positioning character '%s':", name_.c_str()));
        return {x, y};
    }
    SetWorldPosition(world.x, world.y, world.z);
    return {x, y};
}

cCharacter::Point2 cCharacter::FloorChanged(cLocation& location) {
    // Raises when the stored position falls outside the new floor's collision map, but still
    // returns the converted point.
    const int floor = location.GetCurrentFloor();
    const math::Vec2 p = location.ConvertWorldToCMap(position_);
    if (!location.QueryCollisionMap(p)) {
        const kav::CellPos cell = location.ConvertCMapCoordinates(p);
        Raise(__LINE__, Printf("After having changed to floor %d, the character '%s' ended up outside the collision "
                               "map, at position (%u, %u)",
                               floor, name_.c_str(), unsigned(cell.column), unsigned(cell.row)));
    }
    return {p.x, p.y};
}

// Returns the translation row and the third row of the "loc_position" placement (position, then
// forward axis). Without a body it returns six zeros.
std::tuple<float, float, float, float, float, float> cCharacter::GetRealPositionAndDirection() {
    if (!body_) return {0, 0, 0, 0, 0, 0};
    const math::Matrix m = LocPosition(*body_);
    return {m.m[3][0], m.m[3][1], m.m[3][2], m.m[2][0], m.m[2][1], m.m[2][2]};
}

// y is ignored: both meshes turn toward (x, z) in the ground plane only.
void cCharacter::LookAt(float x, float, float z) {
    BothMeshes([&](DkObject3d& m) { m.LookAt(x, z); });
}

// rotation_ holds the sum of every angle passed, so Rotate(0.5) twice gives 1.0. Each mesh
// receives only the increment.
void cCharacter::Rotate(float angle) {
    rotation_ += angle;
    BothMeshes([&](DkObject3d& m) { m.Rotate(angle); });
}

cCharacter::Point3 cCharacter::GetCurrentLookAt() {
    float x = 0, y = 0, z = 0;
    // The shadow mesh is visited last, so when there is one its look-at point overwrites the
    // body's.
    BothMeshes([&](DkObject3d& m) { m.GetCurrentLookAt(x, y, z); });
    return {x, y, z};
}

void cCharacter::NeckLookAt(float x, float y, float z) {
    if (!body_) return;
    // Both meshes are always tried. A missing shadow mesh counts as success, and one error covers
    // a NECK missing in either mesh.
    const bool bodyTurned = body_->NeckLookAt(x, y, z);
    const bool shadowTurned = !shadowMesh_ || shadowMesh_->NeckLookAt(x, y, z);
    if (!bodyTurned || !shadowTurned)
        Raise(__LINE__, "Character " + name_ + " does not have a node named 'NECK' in the hierarchy, the head "
                                               "cannot be moved");
}

// The result of SetFrameMatrix is not checked, so unlike NeckLookAt, a missing NECK raises nothing
// here.
void cCharacter::NeckReset() {
    // A frame matrix turns the frame from its rest pose: identity gives the rest pose back.
    BothMeshes([](DkObject3d& m) { m.SetFrameMatrix("NECK", math::Matrix::Identity()); });
}

// Returns the pixel bounds (x0, y0, x1, y1) of the body's eight box corners, truncated by int().
// Corners projecting to x 100..180 and y 40..200 give (100, 40, 180, 200). The result is all zeros
// when the body, view, camera, engine or device is missing.
std::tuple<int, int, int, int> cCharacter::ComputeScreenRect(cLocation& location) {
    const cLocationView* view = location.View();
    if (!body_ || !view || !view->camera || !services_.engine || !services_.engine->GetDevice())
        return {0, 0, 0, 0};
    const std::array<math::Vec3, 8> corners = WorldCorners(*body_);
    math::Viewport viewport;
    services_.engine->GetDevice()->GetViewport(&viewport);
    const math::Matrix& viewMatrix = view->camera->View();
    const math::Matrix projection = view->camera->Projection(viewport);
    // viewProjection serves only the w test. The projection itself uses an identity world matrix
    // because the corners are already in world space.
    const math::Matrix viewProjection = viewMatrix * projection;
    const math::Matrix identity = math::Matrix::Identity();

    const Shared3DInfo& info = body_->SharedInfo();
    const math::Vec3 origin = math::TransformCoord(
        info.boxOffset, LocPosition(*body_));
    // If the box origin or any corner lies behind the camera, the whole rectangle is dropped as
    // zeros rather than clipped.
    if (TransformRow(origin, viewProjection).w < 0) return {0, 0, 0, 0};
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    for (const math::Vec3& c : corners) {
        if (TransformRow(c, viewProjection).w < 0) return {0, 0, 0, 0};
        const math::Vec3 s = math::Vec3Project(c, viewport, projection, viewMatrix, identity);
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    return {int(x0), int(y0), int(x1), int(y1)};
}

// Does nothing unless the shared info has a blob shadow. Corners spanning x from -1 to 3 give
// footprintSizeX 4 and footprintX 1; z is handled the same way.
void cCharacter::UpdateFootprint(const std::shared_ptr<kav::DkFloor>& floor) {
    if (!body_) return;
    Shared3DInfo& info = body_->SharedInfo();
    if (!info.shadow) return;
    float x0 = std::numeric_limits<float>::max(), z0 = x0;
    float x1 = -x0, z1 = -x0;
    for (const math::Vec3& c : WorldCorners(*body_)) {
        x0 = std::min(x0, c.x);
        z0 = std::min(z0, c.z);
        x1 = std::max(x1, c.x);
        z1 = std::max(z1, c.z);
    }
    info.footprintSizeX = x1 - x0;
    info.footprintSizeZ = z1 - z0;
    info.footprintX = (x1 + x0) * 0.5f;
    info.footprintZ = (z1 + z0) * 0.5f;
    info.shadow->SetSize(info.footprintSizeX, info.footprintSizeZ);
    info.shadow->SetFloor(floor);
}

void cCharacter::Update(float dt, cLocation& location) {
    // Order matters: animate first, then measure the footprint from the new placement, then queue
    // both meshes with the engine.
    UpdateAnimation(dt, location, false);
    // The blob follows the body every frame, whether or not the scripts ask for its rectangle.
    UpdateFootprint(location.Floors().Current().Floor());
    if (!services_.engine) return;
    if (body_) services_.engine->AddObject(body_.get());
    if (shadowMesh_) services_.engine->AddObject(shadowMesh_.get());
}

void cCharacter::UpdateAnimation(float dt, cLocation& location, bool managerOnly) {
    // animating_ is set by PlayAnimation and to StopAnimation's flag as given; while it is false,
    // neither mesh advances.
    if (!animating_) return;
    const std::shared_ptr<kav::DkFloor>& floor = location.Floors().Current().Floor();
    BothMeshes([&](DkObject3d& m) { m.Update(dt, floor, managerOnly); });
}

void cCharacter::PlayAnimation(const std::string& name, bool randomStart, float interpolationTime, float fps) {
    if (!body_) return;
    animating_ = true;
    // A negative time, the default -1, means the character's own interpolation time. fps is passed
    // on unchanged.
    if (interpolationTime < 0) interpolationTime = interpolationTime_;
    bool ok = true;
    BothMeshes([&](DkObject3d& m) {
        const bool set = randomStart ? m.SetAnimationInterpolatedRandomStart(name, interpolationTime, fps)
                                     : m.SetAnimationInterpolated(name, interpolationTime, fps);
        // Both meshes are always asked. ok turns false if either lacks the animation, giving one
        // error that lists the body's animations.
        ok = ok && set;
    });
    if (!ok)
        Raise(__LINE__, Printf("Cannot find animation named '%s'. Character '%s' contains the following "
                               "animations:\n%s",
                               name.c_str(), name_.c_str(), AnimationList(*body_).c_str()));
}

bool cCharacter::IsAnimationFinished() { return body_ && body_->IsAnimationFinished(); }

int cCharacter::GetAnimationLoopCount() { return body_ ? body_->GetAnimationLoopCount() : 0; }

// Without a body it returns an empty record silently; an unknown name raises with the list and
// also returns an empty record.
Animation cCharacter::GetAnimationInfo(const std::string& name) {
    if (!body_) return {};
    const AnimationRecord* record = body_->GetAnimationInfo(name);
    if (!record) {
        Raise(__LINE__, Printf("Cannot find animation named '%s'. Character '%s' contains the following "
                               "animations:\n%s",
                               name.c_str(), name_.c_str(), AnimationList(*body_).c_str()));
        return {};
    }
    return Animation::Of(*record);
}

void cCharacter::SetColor(float r, float g, float b) {
    if (body_) body_->SetColor(r, g, b);
}

void cCharacter::SetShadowColor(float r, float g, float b) {
    if (shadowMesh_) shadowMesh_->SetShadowColor(r, g, b);
}

void cCharacter::SetShadowAlpha(float alpha) {
    if (shadowMesh_) shadowMesh_->SetShadowAlpha(alpha);
}

void cCharacter::SetSoundVolume(int volume) {
    if (body_) body_->SetSoundVolume(volume);
    // The shadow mesh is always muted, so only the body plays animation sounds.
    if (shadowMesh_) shadowMesh_->SetSoundVolume(0);
}

void cCharacter::SetSoundPause(bool pause) {
    if (body_) body_->SetSoundPause(pause);
    // The shadow mesh is always left unpaused, whatever is passed.
    if (shadowMesh_) shadowMesh_->SetSoundPause(false);
}

void cCharacter::SetVertexBlending(bool flag) {
    BothMeshes([&](DkObject3d& m) { m.SetVertexBlending(flag); });
}

void cCharacter::SetPriority(int priority) {
    // Only the body's priority changes. Values outside short's range are not kept as given.
    if (body_) body_->SetPriority(short(priority));
}

void cCharacter::EnableLight() {
    if (body_) body_->EnableLight();
}

void cCharacter::DisableLight() {
    if (body_) body_->DisableLight();
}

// Body and shadow take separate part names. Without a shadow mesh, shadowName is ignored.
void cCharacter::HideObject(const std::string& name, const std::string& shadowName) {
    if (body_) body_->HideObject(name.c_str());
    if (shadowMesh_) shadowMesh_->HideObject(shadowName.c_str());
}

void cCharacter::ShowObject(const std::string& name, const std::string& shadowName) {
    if (body_) body_->ShowObject(name.c_str());
    if (shadowMesh_) shadowMesh_->ShowObject(shadowName.c_str());
}

cCharacter::Point3 cCharacter::GetBonePosition(const std::string& name) {
    const math::Matrix* bone = nullptr;
    // A name found in boneMap_ is copied into boneCache_, so later lookups stop at the cache.
    if (auto cached = boneCache_.find(name); cached != boneCache_.end()) {
        bone = cached->second;
    } else if (auto mapped = boneMap_.find(name); mapped != boneMap_.end()) {
        bone = mapped->second;
        boneCache_.emplace(name, bone);
    }
    if (bone && body_) {
        // The map points at the combined transforms, which are brought up to date lazily.
        if (auto* animated = dynamic_cast<DkObject3d_Animated*>(body_.get())) animated->UpdateCombinedTransforms();
        // The translation row of the bone's combined transform is its position.
        return {bone->m[3][0], bone->m[3][1], bone->m[3][2]};
    }
    // A missing bone, or a missing body, raises with every bone name followed by ", " and returns
    // (-1, -1, -1).
    std::string message = "Missing " + name + " Bone: ";
    for (const auto& entry : boneMap_) message += entry.first + ", ";
    Raise(__LINE__, message);
    return {-1.0f, -1.0f, -1.0f};
}

// Both of this character's meshes take the other body's full "loc_position" matrix as their world
// matrix. An other without a body changes nothing.
void cCharacter::Match(const cCharacter& other) {
    if (!other.body_) return;
    const math::Matrix m = LocPosition(*other.body_);
    BothMeshes([&](DkObject3d& mesh) { mesh.SetWorldMatrix(m); });
}

std::unique_ptr<cCharacter> cCharacter::Clone() const {
    // The copy first shares both meshes. Each is then replaced by its own clone so the copy moves
    // independently. A failed clone raises and drops the partial copy.
    auto copy = std::make_unique<cCharacter>(*this);
    if (body_) {
        copy->body_ = body_->Clone();
        if (!copy->body_) {
            Raise(__LINE__, "Cannot clone object '" + name_ + "'");
            return nullptr;
        }
        // The bone pointers must name the clone's frames, not the original's.
        copy->boneMap_ = copy->body_->GetFrameMatrixMap();
        // Cached pointers still point into the original's frames.
        copy->boneCache_.clear();
    }
    if (shadowMesh_) {
        copy->shadowMesh_ = shadowMesh_->Clone();
        if (!copy->shadowMesh_) {
            Raise(__LINE__, "Cannot clone object '" + name_ + "'");
            return nullptr;
        }
    }
    return copy;
}

int cCharacter::GetTrianglesDrawed() const { return body_ ? body_->GetTrianglesDrawed() : 0; }

// --- shadows ---

void cCharacter::CreateShadow(const std::string& file) {
    // The old shadow is released before the lookup, so a failed lookup or load leaves the body
    // with none.
    if (!body_) return;
    body_->ReleaseShadow();
    const std::optional<std::string> full = kav::ResolvePath(file, false);
    if (!full) {
        Raise(__LINE__, "Cannot find character file in installation paths: " + file);
        return;
    }
    if (!body_->CreateShadowFromFile(*full))
        Raise(__LINE__, Printf("Error creating shadow from file %s (ZuRavave Error: %s)", full->c_str(),
                               kav::LastErrorText().c_str()));
}

// Toggles the body's own shadow made by CreateShadow; shadowMesh_ is unaffected.
void cCharacter::EnableShadow() {
    if (body_) body_->EnableShadow(true);
}

void cCharacter::DisableShadow() {
    if (body_) body_->EnableShadow(false);
}

bool cCharacter::LoadShadowMesh(const std::string& path, unsigned line, CharacterMesh& out) {
    // The previous shadow mesh stays when reading fails. A file that is not a character file
    // is only logged here: the caller tries the light version first, then the full one.
    if (LoadCharacterMesh(services_, path, false, out)) return true;
    // line is the caller's, so the error names the loader that asked.
    if (!out.invalidHeader) Raise(line, out.error);
    return false;
}

bool cCharacter::LoadShadowPlaneFromFile(const std::string& path, bool forcePosition) {
    CharacterMesh loaded;
    if (!LoadShadowMesh(path, __LINE__, loaded)) return false;
    // The shadow mesh gets a zero box, no sound, its plane shadow on, and the draw flag off.
    DkObject3d& mesh = *loaded.mesh;
    mesh.SetBox(0, 0, 0);
    mesh.SetSoundVolume(0);
    mesh.ShadowPlane().enabled = true;
    mesh.SetDrawFlag(false);
    shadowMesh_ = loaded.mesh;
    if (forcePosition && body_) {
        const math::Matrix p = LocPosition(*body_);
        shadowMesh_->SetWorldPosition(p.m[3][0], p.m[3][1], p.m[3][2]);
        math::Matrix frame;
        if (body_->GetRealPositionAndDirection(frame)) {
            // Faces along the body's forward axis: a body at (2, 0, 5) with forward (0, 0, 1)
            // looks at (2, 6) in x-z.
            shadowMesh_->LookAt(p.m[3][0] + frame.m[2][0], p.m[3][2] + frame.m[2][2]);
        } else {
            float x = 0, y = 0, z = 0;
            // Without the frame, the body's current look-at point is used.
            body_->GetCurrentLookAt(x, y, z);
            shadowMesh_->LookAt(x, z);
        }
    }
    return true;
}

bool cCharacter::LoadShadowStencil(const std::string& path) {
    CharacterMesh loaded;
    if (!LoadShadowMesh(path, __LINE__, loaded)) return false;
    // The shadow always uses the fixed kStencilLight direction.
    loaded.mesh->UseStencilShadow(kStencilLight);
    shadowMesh_ = loaded.mesh;
    return true;
}

void cCharacter::AddShadowPlane() {
    // Turns the shadow mesh's plane shadow on or off; LoadShadowPlaneFromFile has already turned
    // it on.
    if (shadowMesh_) shadowMesh_->ShadowPlane().enabled = true;
}

void cCharacter::RemoveShadowPlane() {
    if (shadowMesh_) shadowMesh_->ShadowPlane().enabled = false;
}

void cCharacter::SetNormalPlane(float a, float b, float c, float d) {
    if (shadowMesh_) shadowMesh_->ShadowPlane().plane = {a, b, c, d};
}

void cCharacter::SetShadowPlaneLight(float x, float y, float z) {
    // The light is written to the body's shadow plane, not the shadow mesh's, and only when a
    // shadow mesh exists.
    if (shadowMesh_ && body_) body_->ShadowPlane().light = {x, y, z};
}
