// The animated family: a frame hierarchy with skinned parts, posed from the animation manager.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "3d/dk_object3d.h"
#include "3d/dk_object3d_draw.h"
#include "3d/dk_shadow.h"
#include "3d/mesh/msh_stream.h"
#include "3d/mesh/pose.h"
#include "anim/anm_reader.h"
#include "frame/diagnostics.h"
#include "render/zuravave.h"

using math::Matrix;
using math::Vec3;
using namespace kav::mesh;

namespace {

// Loads the bytes of an .x source. A memory source only copies its data and leaves `folder` as the
// caller had it. A file source is read whole in binary mode, and `folder` becomes the path up to
// the last '/' or '\'. For example, "models/hero.x" gives "models", and a bare "hero.x" gives an
// empty folder. A file that cannot be opened is logged and gives false.
bool ReadXSource(const XSource& source, std::string& data, std::string& folder) {
    if (source.FromMemory()) {
        data = source.data;
        return true;
    }
    std::ifstream in(source.path, std::ios::binary);
    if (!in) {
        kav::ErrorMessage("DkObject3d: cannot open X file %s", source.path.c_str());
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
    const size_t slash = source.path.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : source.path.substr(0, slash);
    return true;
}

}  // namespace

// `method_` selects the skinning path used by EnsureBuffers, DrawPart and DrawGroup, and `policy_`
// is passed on to BuildPartBuffers.
DkObject3d_Animated::DkObject3d_Animated(gfx::Device* device, uint32_t policy, int32_t method)
    : DkObject3d(device), policy_(policy), method_(method) {}

DkObject3d_Animated::~DkObject3d_Animated() = default;

// --- loading ---

bool DkObject3d_Animated::LoadRoot(const XSource& source) {
    // Each successful load pushes one more MeshRoot. A failure while reading, parsing or building
    // returns false before `roots_` or the frame map changes.
    std::string data, folder;
    if (!ReadXSource(source, data, folder)) return false;
    // Only file sources move the texture folder, and it is set before ResolveTexture runs below; a
    // memory source leaves the previous folder in place.
    if (!source.FromMemory()) textureFolder_ = folder;
    kav::x::XScene scene;
    if (!LoadXSceneLogged(data, scene)) return false;
    std::string error;
    std::unique_ptr<MeshRoot> root = BuildMeshRoot(scene, error);
    if (!root) {
        kav::ErrorMessage("DkObject3d: %s", error.c_str());
        return false;
    }
    // Each part gets PartBuffers that hold only textures, one per material, with null for a
    // material without a file name; EnsureBuffers builds the device buffers later and carries
    // these textures over.
    for (MeshFrame& f : root->frames)
        for (MeshPart& part : f.parts) {
            auto pb = std::make_shared<PartBuffers>();
            for (const MeshMaterial& m : part.materials)
                pb->textures.push_back(m.textureFileName.empty() ? nullptr : ResolveTexture(m.textureFileName));
            part.buffers = pb;
        }
    root->sourceName = source.FromMemory() ? std::string() : source.path;
    root->time = 0;
    // Every root starts its clock at 0 with a fixed maxTime of 200.
    root->maxTime = 200.0f;
    // The newest root goes to the front of `roots_`.
    roots_.push_front(std::move(root));
    // `dirty_` must be set first because UpdateCombinedTransforms returns at once when it is
    // clear; the combined matrices then exist before RebuildFrameMap takes pointers to them.
    dirty_ = true;
    UpdateCombinedTransforms();
    RebuildFrameMap();
    return true;
}

bool DkObject3d_Animated::LoadFromXFile(const XSource& source) { return LoadRoot(source); }

// Adds the animations in another .x source to the current root only, and fails when there is no
// root; unlike LoadRoot it never changes the texture folder.
bool DkObject3d_Animated::LoadAnimationsFromXFile(const XSource& source) {
    MeshRoot* root = CurrentRoot();
    if (!root) return false;
    std::string data, folder;
    if (!ReadXSource(source, data, folder)) return false;
    kav::x::XScene scene;
    if (!LoadXSceneLogged(data, scene)) return false;
    AttachAnimations(*root, scene);
    dirty_ = true;
    return true;
}

// The stream holds the mesh's .x data followed by an animation block, read in that order from the
// same reader.
bool DkObject3d_Animated::LoadFromStream(kav::Reader& read, const std::vector<AnimSoundPtr>* sounds) {
    std::string data, error;
    if (!ReadMshXData(read, data, error)) {
        kav::ErrorMessage("DkObject3d: %s", error.c_str());
        return false;
    }
    if (!LoadRoot(XSource::Memory(std::move(data)))) return false;
    auto table = std::make_shared<AnimationTable>();
    const int32_t count = kav::ReadAnimationBlock(read, *table, sounds);
    // A negative count is a failed animation block. The root just pushed is dropped and the frame
    // map rebuilt, so no pointer into the freed frames remains.
    if (count < 0) {
        roots_.pop_front();
        RebuildFrameMap();
        return false;
    }
    // The table is installed even when it holds no animations; only then is no pose applied.
    manager_.SetTable(table);
    if (count > 0) {
        // Until the first update the body stands in the first pose of animation 0, not in
        // the pose the mesh was modelled in.
        manager_.SetAnimation(0, -1.0f);
        PoseFrames();
    }
    return true;
}

// `frameMap_` points at the `combined` matrices inside the current root's frames, so it has to be
// rebuilt whenever `roots_` changes. Unnamed frames are skipped, and for a repeated name emplace
// keeps the first frame.
void DkObject3d_Animated::RebuildFrameMap() {
    frameMap_.clear();
    if (MeshRoot* root = CurrentRoot())
        for (const MeshFrame& f : root->frames)
            if (!f.name.empty()) frameMap_.emplace(f.name, &f.combined);
}

// --- animation slots ---

void DkObject3d_Animated::SetSoundVolume(int volume) { manager_.SetSoundVolume(volume); }
void DkObject3d_Animated::SetSoundPause(bool pause) { manager_.SetSoundPause(pause); }

// Resets only the current root's clock; other roots keep theirs.
void DkObject3d_Animated::ResetAnimationClock() {
    if (MeshRoot* root = CurrentRoot()) root->time = 0;
}

// The manager always advances by `dt`. With `managerOnly`, the floor, the shadow and the pose are
// left untouched.
void DkObject3d_Animated::Update(float dt, std::shared_ptr<kav::DkFloor> floor, bool managerOnly) {
    manager_.Update(dt);
    if (managerOnly) return;
    shadowPlane_.floor = floor;
    // `shadowPlane_` takes the floor even when it is null, but the blob shadow is only given a
    // non-null floor and otherwise keeps its old one.
    if (shared_->shadow && floor) shared_->shadow->SetFloor(floor);
    dirty_ = true;
    PoseFrames();
}

// Nothing is posed while the manager has no frames or a negative frame position. Otherwise every
// root, not only the current one, is posed from the same pair of keys and blend factor `t`.
void DkObject3d_Animated::PoseFrames() {
    if (manager_.GetFrameCount() <= 0 || manager_.GetFramePosition() < 0) return;
    const AnimationKeys keys = manager_.GetKeys();
    for (auto& root : roots_) PoseRoot(*root, keys.from, keys.to, keys.t);
    dirty_ = true;
}

bool DkObject3d_Animated::SetAnimation(const std::string& name) { return manager_.SetAnimation(name, -1.0f); }
bool DkObject3d_Animated::SetAnimation(int32_t index) { return manager_.SetAnimation(index, -1.0f); }
bool DkObject3d_Animated::SetAnimationInterpolated(const std::string& name, float time, float speed) {
    return manager_.SetAnimationInterpolated(name, time, speed);
}
bool DkObject3d_Animated::SetAnimationInterpolated(int32_t index, float time, float speed) {
    // The index overloads share one manager call with a random-start flag, while the name
    // overloads use separate manager methods.
    return manager_.SetAnimationInterpolated(index, time, false, speed);
}
bool DkObject3d_Animated::SetAnimationInterpolatedRandomStart(const std::string& name, float time, float speed) {
    return manager_.SetAnimationInterpolatedRandom(name, time, speed);
}
bool DkObject3d_Animated::SetAnimationInterpolatedRandomStart(int32_t index, float time, float speed) {
    return manager_.SetAnimationInterpolated(index, time, true, speed);
}
const AnimationRecord* DkObject3d_Animated::GetAnimationInfo(const std::string& name) {
    return manager_.GetAnimationInfo(name);
}
// The names come out in the order of the manager's table.
std::vector<std::string> DkObject3d_Animated::GetAnimationNames() {
    std::vector<std::string> names;
    for (const AnimationRecord& a : manager_.Table()->animations) names.push_back(a.name);
    return names;
}
bool DkObject3d_Animated::IsAnimationFinished() { return manager_.IsAnimationFinished(); }
int32_t DkObject3d_Animated::GetAnimationLoopCount() { return manager_.GetAnimationLoopCount(); }
void DkObject3d_Animated::SetAnimationLoop(bool loop) { manager_.SetAnimationLoop(loop); }
void DkObject3d_Animated::SetAnimationSpeed(float fps) { manager_.SetAnimationSpeed(fps); }
int32_t DkObject3d_Animated::GetCurrentFrameKey() { return manager_.GetCurrentFrameKey(); }
int32_t DkObject3d_Animated::GetFrameCount() { return manager_.GetFrameCount(); }
float DkObject3d_Animated::GetFramePosition() { return manager_.GetFramePosition(); }
void DkObject3d_Animated::SetFramePosition(float position) { manager_.SetFramePosition(position); }

// --- frames ---

void DkObject3d_Animated::UpdateCombinedTransforms() {
    if (!dirty_) return;
    for (auto& root : roots_) root->UpdateCombined(world_);
    dirty_ = false;
}

// Searches only the current root, through FindFrame rather than `frameMap_`. It refreshes combined
// matrices first, so the result reflects the latest pose and world matrix.
bool DkObject3d_Animated::GetFrameMatrix(const std::string& name, Matrix& out) {
    MeshRoot* root = CurrentRoot();
    const int32_t i = root ? root->FindFrame(name) : -1;
    if (i < 0) return false;
    UpdateCombinedTransforms();
    out = root->frames[size_t(i)].combined;
    return true;
}

// `m` is composed with the frame's rest transform, so an identity `m` puts the frame back in its
// rest pose. Combined matrices are only marked dirty here, not recomputed.
bool DkObject3d_Animated::SetFrameMatrix(const std::string& name, const Matrix& m) {
    MeshRoot* root = CurrentRoot();
    const int32_t i = root ? root->FindFrame(name) : -1;
    if (i < 0) return false;
    MeshFrame& f = root->frames[size_t(i)];
    f.local = m * f.rest;
    dirty_ = true;
    return true;
}

// Appends to `names` without clearing it, and matches case-sensitively in the current root only;
// an empty substring matches every frame.
void DkObject3d_Animated::FindFrames(const std::string& substring, std::vector<std::string>& names) {
    if (MeshRoot* root = CurrentRoot())
        for (const MeshFrame& f : root->frames)
            if (f.name.find(substring) != std::string::npos) names.push_back(f.name);
}

void DkObject3d_Animated::SetWorldPosition(float x, float y, float z) { DkObject3d::SetWorldPosition(x, y, z); }
void DkObject3d_Animated::LookAt(float x, float z) { DkObject3d::LookAt(x, z); }
void DkObject3d_Animated::Rotate(float angle) { DkObject3d::Rotate(angle); }
void DkObject3d_Animated::SetWorldMatrix(const Matrix& m) { DkObject3d::SetWorldMatrix(m); }

// When there is no "loc_position" frame, `out` still gets the world matrix, so callers can use it
// either way; the return value only says which of the two it is.
bool DkObject3d_Animated::GetRealPositionAndDirection(Matrix& out) {
    if (GetFrameMatrix("loc_position", out)) return true;
    out = world_;
    return false;
}

// Matching ignores case and covers every part of that name in every frame of every root. A null
// name does nothing.
void DkObject3d_Animated::ShowObject(const char* part) {
    if (!part) return;
    const std::string name = LowerName(part);
    for (auto& root : roots_)
        for (MeshFrame& f : root->frames)
            for (MeshPart& p : f.parts)
                if (LowerName(p.name) == name) p.hidden = false;
}

void DkObject3d_Animated::HideObject(const char* part) {
    if (!part) return;
    const std::string name = LowerName(part);
    for (auto& root : roots_)
        for (MeshFrame& f : root->frames)
            for (MeshPart& p : f.parts)
                if (LowerName(p.name) == name) p.hidden = true;
}

// --- drawing ---

bool DkObject3d_Animated::EnsureBuffers(MeshPart& part) {
    // Buffers are rebuilt when they are missing or were built for another skinning method. The
    // textures of the old buffers move into the new ones, so those resolved at load survive. A
    // failed build still replaces the buffers and returns false, and DrawPart then skips the part.
    if (part.buffers && part.buffersMethod == method_ && part.buffers->method == method_) return true;
    std::vector<DkTexturePtr> textures;
    if (part.buffers) textures = std::move(part.buffers->textures);
    auto pb = std::make_shared<PartBuffers>();
    const bool ok = device_ && BuildPartBuffers(device_, part, method_, policy_, *pb);
    pb->textures = std::move(textures);
    part.buffers = pb;
    part.buffersMethod = method_;
    return ok;
}

// `part` must point at a MeshPart. A skinned part is drawn with `influences - 1` blend weights, so
// 3 influences give 2, while a rigid part gets 0. Returns 1 when it drew and 0 otherwise.
int32_t DkObject3d_Animated::DrawSubset(uint32_t index, void* part) {
    auto* p = static_cast<MeshPart*>(part);
    if (!p || !p->buffers || !device_) return 0;
    DrawGroupFromBuffers(device_, *p->buffers, index, p->skin.Empty() ? 0 : p->buffers->blended.influences - 1);
    return 1;
}

void DkObject3d_Animated::DrawPart(MeshPart& part, const MeshFrame& frame, const MeshRoot& root, bool stencil,
                                   const Matrix* flatten) {
    gfx::Device* d = device_;
    if (part.hidden) return;
    if (!EnsureBuffers(part)) return;
    PartBuffers& pb = *part.buffers;
    const BlendedMesh& bm = pb.blended;
    if (bm.groups.empty()) return;
    d->SetRenderState(gfx::RS_LIGHTING, lightingEnabled_ ? 1 : 0);

    // Bone matrices are recomputed from the root's current frames on every draw. In the stencil
    // pass the flattening matrix is applied after each bone and after the rigid frame matrix.
    const bool skinned = !part.skin.Empty();
    if (skinned) {
        ComputeBoneMatrices(part.skin, root, pb.boneMatrices);
        if (flatten)
            for (Matrix& m : pb.boneMatrices) m = m * *flatten;
    }
    const Matrix rigid = flatten ? frame.combined * *flatten : frame.combined;

    // On the software path, a skinned part's vertices are rewritten on every draw. Output vertex i
    // comes from skinned source vertex `sourceVertex[i]` and is written `stride` bytes after the
    // one before. If the lock fails, the whole part is skipped.
    if (method_ == SKINNING_SOFTWARE) {
        // Skin on the processor into the dynamic buffer, then draw it with an identity world.
        if (skinned) {
            SkinVertices(part.geometry, part.skin, pb.boneMatrices, pb.skinned);
            void* data = nullptr;
            if (!pb.vb || gfx::Failed(pb.vb->Lock(0, 0, &data, gfx::LOCK_DISCARD)) || !data) return;
            uint8_t* out = static_cast<uint8_t*>(data);
            for (size_t i = 0; i < bm.vertices.size(); ++i, out += pb.stride)
                PackPlain(&pb.skinned[bm.sourceVertex[i]], 1, out);
            pb.vb->Unlock();
        }
        // Skinned vertices already carry their bone transforms, so the world matrix is identity;
        // rigid parts use the frame's combined matrix, flattened in the stencil pass.
        d->SetTransform(gfx::TS_WORLD, skinned ? Matrix::Identity() : rigid);
        for (uint32_t g = 0; g < bm.groups.size(); ++g) DrawOrQueue(part, frame, g, stencil, 0);
        return;
    }

    if (!skinned) {
        d->SetTransform(gfx::TS_WORLD, rigid);
        for (uint32_t g = 0; g < bm.groups.size(); ++g) DrawOrQueue(part, frame, g, stencil, 0);
        return;
    }
    // Groups are split when the device supports fewer blend matrices than the mesh's influence
    // count and `splitGroup` names a real group. For example, with 4 influences and a limit of 2,
    // groups before `splitGroup` blend on the device with 1 weight (2 matrices), and groups from
    // it onward get -1, which means processor skinning.
    const uint32_t limit = d->GetCaps().maxVertexBlendMatrices;
    const bool split = limit < bm.influences && bm.splitGroup < bm.groups.size();
    // Every slot is reset to identity and `lastBones_` is cleared, so DrawGroup's change check
    // loads all of this part's matrices instead of trusting a previous part's.
    for (uint32_t s = 0; s < kMaxBlendMatrices; ++s) d->SetTransform(gfx::TS_WORLDMATRIX(s), Matrix::Identity());
    std::fill(std::begin(lastBones_), std::end(lastBones_), kNoBone);
    for (uint32_t g = 0; g < bm.groups.size(); ++g) {
        const bool software = split && g >= bm.splitGroup;
        DrawOrQueue(part, frame, g, stencil, software ? -1 : int32_t(split ? 1 : bm.influences - 1));
    }
    // Blending is turned off afterwards so that later rigid draws are not blended.
    d->SetRenderState(gfx::RS_VERTEXBLEND, 0);
}

void DkObject3d_Animated::DrawOrQueue(MeshPart& part, const MeshFrame& frame, uint32_t g, bool stencil,
                                      int32_t blendWeights) {
    const BlendedGroup& grp = part.buffers->blended.groups[g];
    // In the stencil pass, or with an attribute outside the materials, a group is always drawn at
    // once. Otherwise translucent groups are queued with pointers to the part and frame, which
    // Render drains before returning.
    const int pass = stencil || grp.attribute >= part.materials.size() ? 0 : MaterialPass(part.materials[grp.attribute]);
    if (pass != 0) {
        queue_.push_back({&part, &frame, g, pass, blendWeights});
        return;
    }
    DrawGroup(part, frame, g, stencil, blendWeights);
}

void DkObject3d_Animated::DrawGroup(MeshPart& part, const MeshFrame& frame, uint32_t g, bool stencil,
                                    int32_t blendWeights) {
    gfx::Device* d = device_;
    PartBuffers& pb = *part.buffers;
    const BlendedGroup& grp = pb.blended.groups[g];
    ApplyMaterial(d, part, grp.attribute, color_, texturesEnabled, stencil, alpha_);
    // Outside the stencil pass, depth testing and depth writes are forced on for every group,
    // whatever ApplyMaterial left.
    if (!stencil) {
        d->SetRenderState(gfx::RS_ZENABLE, 1);
        d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    }
    if (method_ == SKINNING_SOFTWARE || part.skin.Empty()) {
        DrawGroupFromBuffers(d, pb, g, 0);
        trianglesDrawn_ += int32_t(grp.faceCount);
        return;
    }
    if (blendWeights < 0) {   // past the split: the processor blends this group
        DrawGroupSkinned(d, pb, g, pb.boneMatrices);
        trianglesDrawn_ += int32_t(grp.faceCount);
        return;
    }
    // Load the group's bone matrices, only those that changed from the group drawn before.
    const uint32_t slots = std::min<uint32_t>(uint32_t(blendWeights) + 1, kMaxBlendMatrices);
    for (uint32_t s = 0; s < slots; ++s) {
        const uint32_t bone = grp.bones[s];
        if (bone == kNoBone || bone >= pb.boneMatrices.size() || bone == lastBones_[s]) continue;
        d->SetTransform(gfx::TS_WORLDMATRIX(s), pb.boneMatrices[bone]);
        lastBones_[s] = bone;
    }
    DrawGroupFromBuffers(d, pb, g, uint32_t(blendWeights));
    trianglesDrawn_ += int32_t(grp.faceCount);
}

// Sets up state, lights near the object's real position, refreshes combined matrices and draws the
// blob shadow. Then it draws opaque groups, then the queued translucent groups in two passes, and
// finally restores blend, depth, colour-write and light state.
void DkObject3d_Animated::Render(RenderContext& context) {
    if (!context.engine || !device_) return;
    gfx::Device* d = device_;
    ZuRavave& engine = *context.engine;
    const bool stencil = engine.StencilBlendActive();
    if (context.matrixStack) {
        context.matrixStack->Push();
        context.matrixStack->LoadMatrix(world_);
    }
    d->SetTransform(gfx::TS_WORLD, world_);
    if (texturesEnabled) {
        d->SetRenderState(gfx::RS_ZENABLE, 1);
        d->SetRenderState(gfx::RS_MULTISAMPLEANTIALIAS, 1);
        d->SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_WRAP);
        d->SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_WRAP);
    }
    Matrix real;
    GetRealPositionAndDirection(real);
    // The real position is the translation row of the "loc_position" frame, or of the world matrix
    // when that frame is missing.
    const Vec3 realPos{real.m[3][0], real.m[3][1], real.m[3][2]};
    EnableNearestLights(engine, realPos);
    UpdateCombinedTransforms();
    DrawBlobShadow(context, realPos);

    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    d->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    d->SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    if (vertexBlending_) d->SetRenderState(gfx::RS_LIGHTING, 1);
    d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, vertexBlending_ ? gfx::TA_DIFFUSE : gfx::TA_TEXTURE);
    // An occluder draws only to depth; colour writes are switched back on near the end.
    if (occluder_) d->SetRenderState(gfx::RS_COLORWRITEENABLE, 0);

    // `trianglesDrawn_` counts the faces of every group drawn during this call only.
    trianglesDrawn_ = 0;
    queue_.clear();
    // The draw flag off (planar-shadow meshes) draws the parts only in the stencil-blend pass.
    if (drawFlag_ || stencil) {
        // The flattening matrix is computed once per render from the object's world position and
        // shared by all parts.
        const Matrix flatten = stencil ? PlanarShadowMatrix(shadowPlane_, GetWorldPosition()) : Matrix::Identity();
        for (auto& root : roots_)
            for (MeshFrame& f : root->frames)
                for (MeshPart& p : f.parts) DrawPart(p, f, *root, stencil, stencil ? &flatten : nullptr);
        // Translucent groups after every opaque one: alpha above 0.5 first, then the rest.
        for (int pass = 1; pass <= 2; ++pass)
            for (const Queued& q : queue_)
                if (q.pass == pass) {
                    if (method_ == SKINNING_BLENDED && !q.part->skin.Empty() && q.blendWeights >= 0) {
                        // Matrices of the part drawn last are loaded; reload this group's.
                        std::fill(std::begin(lastBones_), std::end(lastBones_), kNoBone);
                        for (uint32_t s = 0; s < kMaxBlendMatrices; ++s)
                            d->SetTransform(gfx::TS_WORLDMATRIX(s), Matrix::Identity());
                    } else if (method_ == SKINNING_SOFTWARE && !q.part->skin.Empty()) {
                        d->SetTransform(gfx::TS_WORLD, Matrix::Identity());
                    } else if (q.part->skin.Empty()) {
                        d->SetTransform(gfx::TS_WORLD, q.frame->combined);
                    }
                    DrawGroup(*q.part, *q.frame, q.group, false, q.blendWeights);
                }
    }
    // Cleared again so that no part or frame pointers outlive this call.
    queue_.clear();

    if (occluder_) d->SetRenderState(gfx::RS_COLORWRITEENABLE, 15);
    d->SetRenderState(gfx::RS_VERTEXBLEND, 0);
    d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    DisableLights(engine, 0);
    if (context.matrixStack) context.matrixStack->Pop();
}

// The blob shadow is skipped when there is none or it is disabled or suppressed, when the object
// uses the stencil-blend shadow instead, and for occluders. It sits at the shared footprint's x
// and z, at the height of the real position.
void DkObject3d_Animated::DrawBlobShadow(RenderContext& context, const Vec3& realPos) {
    const std::shared_ptr<DkShadow>& shadow = shared_->shadow;
    if (!shadow || !shadowEnabled_ || shadowSuppressed || UsesStencilBlend() || occluder_) return;
    shadow->SetPosition(shared_->footprintX, realPos.y, shared_->footprintZ);
    shadow->SetColor(shadowColor_.x, shadowColor_.y, shadowColor_.z);
    shadow->SetAlpha(shadowAlpha_);
    shadow->Draw(context);
}
