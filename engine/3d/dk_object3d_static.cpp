// The static family: one rigid mesh shared with clones, and the object-wide operations that
// need the shadow, MSH streams and the location's LOD model.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "3d/character.h"
#include "3d/dk_object3d.h"
#include "3d/dk_object3d_draw.h"
#include "3d/dk_shadow.h"
#include "3d/mesh/msh_stream.h"
#include "core/services.h"
#include "frame/diagnostics.h"
#include "location/location.h"
#include "render/zuravave.h"

using math::Matrix;
using namespace kav::mesh;

// Held through a shared_ptr that CloneAs copies, so an object and its clones use one mesh, one set
// of buffers and one hidden flag.
struct SharedStaticInfo {
    std::unique_ptr<MeshPart> mesh;
};

// static_ starts with no mesh, so HasMesh is false until a load succeeds. policy_ is passed on to
// BuildPartBuffers.
DkObject3d_Static::DkObject3d_Static(gfx::Device* device, uint32_t policy)
    : DkObject3d(device), policy_(policy), static_(std::make_shared<SharedStaticInfo>()) {}

DkObject3d_Static::~DkObject3d_Static() = default;

bool DkObject3d_Static::HasMesh() const { return static_ && static_->mesh; }
const MeshPart* DkObject3d_Static::Mesh() const { return HasMesh() ? static_->mesh.get() : nullptr; }

// A failed parse, a build error or a refused buffer returns false and leaves the previous mesh and
// texture names in place. A null part with an empty error means the data has no mesh, which counts
// as success. Without a device the part is still stored, with an empty buffer set.
bool DkObject3d_Static::LoadXData(const std::string& data, const std::string&) {
    kav::x::XScene scene;
    if (!LoadXSceneLogged(data, scene)) return false;
    std::string error;
    std::unique_ptr<MeshPart> part = BuildStaticMesh(scene, error);
    if (!part) {
        if (!error.empty()) {
            kav::ErrorMessage("DkObject3d: %s", error.c_str());
            return false;
        }
        static_->mesh.reset();   // no mesh in the data: the object draws nothing
        return true;
    }
    auto pb = std::make_shared<PartBuffers>();
    if (device_ && !BuildPartBuffers(device_, *part, SKINNING_BLENDED, policy_, *pb)) {
        kav::ErrorMessage("DkObject3d: the device refused the buffers of mesh %s", part->name.c_str());
        return false;
    }
    // Texture slots line up with material indices, including null for materials without a file,
    // because Render looks up textures[i] for material i.
    textureNames_.clear();
    for (const MeshMaterial& m : part->materials) {
        pb->textures.push_back(m.textureFileName.empty() ? nullptr : ResolveTexture(m.textureFileName));
        textureNames_.push_back(m.textureFileName);
    }
    part->buffers = pb;
    part->buffersMethod = SKINNING_BLENDED;
    static_->mesh = std::move(part);
    return true;
}

// For a file, textureFolder_ becomes the directory part of the path: "a/b/c.x" gives "a/b", and a
// bare "c.x" gives an empty folder. It is set before parsing, so it changes even if the load then
// fails. Memory sources leave it untouched.
bool DkObject3d_Static::LoadFromXFile(const XSource& source) {
    if (source.FromMemory()) return LoadXData(source.data, {});
    std::ifstream in(source.path, std::ios::binary);
    if (!in) {
        kav::ErrorMessage("DkObject3d: cannot open X file %s", source.path.c_str());
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    const size_t slash = source.path.find_last_of("/\\");
    textureFolder_ = slash == std::string::npos ? std::string() : source.path.substr(0, slash);
    return LoadXData(s.str(), source.path);
}

// The MSH stream is unpacked into X text and loaded as in-memory data. The sound list is not used.
bool DkObject3d_Static::LoadFromStream(kav::Reader& read, const std::vector<AnimSoundPtr>*) {
    std::string data, error;
    if (!ReadMshXData(read, data, error)) {
        kav::ErrorMessage("DkObject3d: %s", error.c_str());
        return false;
    }
    return LoadXData(data, {});
}

// Loads each texture named in the scene that textureMap_ lacks. A failed load is logged and
// replaced by a 32x32 blank. Without a device a null entry is stored, so that name is not tried
// again. The mesh is not touched.
bool DkObject3d_Static::LoadTexturesFromXData(const std::string& data) {
    kav::x::XScene scene;
    if (!LoadXSceneLogged(data, scene)) return false;
    for (const std::string& name : TextureFileNames(scene))
        if (!textureMap_.count(name)) {
            DkTexturePtr t = device_ ? kav::CreateFromImageFile(device_, name) : nullptr;
            if (!t) {
                kav::ErrorMessage("Error load (%s)", name.c_str());
                t = device_ ? kav::CreateBlankTexture(device_, 32, 32) : nullptr;
            }
            textureMap_[name] = t;
        }
    return true;
}

// fresh is wrapped at once, so the returned pointer owns it. The mesh is shared rather than
// copied, while the texture names are copied.
DkObject3dPtr DkObject3d_Static::CloneAs(DkObject3d_Static* fresh) const {
    DkObject3dPtr keep(fresh);
    CopySettingsTo(*fresh);
    fresh->static_ = static_;
    fresh->textureNames_ = textureNames_;
    return keep;
}

DkObject3dPtr DkObject3d_Static_HW::Clone() { return CloneAs(new DkObject3d_Static_HW(device_)); }
DkObject3dPtr DkObject3d_Static_SW::Clone() { return CloneAs(new DkObject3d_Static_SW(device_)); }

// The name match ignores case and is checked against the single mesh. A null name or a missing
// mesh does nothing. Because the mesh is shared, clones show or hide with it.
void DkObject3d_Static::ShowObject(const char* part) {
    if (part && HasMesh() && LowerName(static_->mesh->name) == LowerName(part)) static_->mesh->hidden = false;
}

void DkObject3d_Static::HideObject(const char* part) {
    if (part && HasMesh() && LowerName(static_->mesh->name) == LowerName(part)) static_->mesh->hidden = true;
}

// One material can be cut into several blended groups, so every group with this attribute is drawn
// and their face counts are summed. Returns 0 without a mesh, buffers or device. The second
// argument is ignored.
int32_t DkObject3d_Static::DrawSubset(uint32_t index, void*) {
    if (!HasMesh() || !static_->mesh->buffers || !device_) return 0;
    const PartBuffers& pb = *static_->mesh->buffers;
    int32_t drawn = 0;
    for (uint32_t g = 0; g < pb.blended.groups.size(); ++g)
        if (pb.blended.groups[g].attribute == index) {
            DrawGroupFromBuffers(device_, pb, g, 0);
            drawn += int32_t(pb.blended.groups[g].faceCount);
        }
    return drawn;
}

void DkObject3d_Static::Render(RenderContext& context) {
    if (!context.engine || !device_) return;
    gfx::Device* d = device_;
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::RS_ZENABLE, 1);
    d->SetRenderState(gfx::RS_MULTISAMPLEANTIALIAS, 1);
    // This return comes before the matrix push, so no pop is owed. The three states set above stay
    // on even when nothing is drawn.
    if (!HasMesh() || static_->mesh->hidden) return;
    const MeshPart& part = *static_->mesh;
    if (context.matrixStack) {
        context.matrixStack->Push();
        context.matrixStack->LoadMatrix(world_);
    }
    d->SetTransform(gfx::TS_WORLD, world_);
    d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    EnableNearestLights(*context.engine, GetWorldPosition());
    d->SetTextureStageState(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_WRAP);
    d->SetTextureStageState(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_WRAP);
    d->SetRenderState(gfx::RS_LIGHTING, lightingEnabled_ ? 1 : 0);
    if (vertexBlending_) {
        d->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        d->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        d->SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
        d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
        d->SetRenderState(gfx::RS_LIGHTING, 1);
        d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    }
    if (occluder_) d->SetRenderState(gfx::RS_COLORWRITEENABLE, 0);
    // Stage-0 colour and alpha settings are restored after every material, so that the grey or
    // material setup of one material does not carry into the next.
    uint32_t saved[4];
    d->GetTextureStageState(0, gfx::TSS_COLOROP, &saved[0]);
    d->GetTextureStageState(0, gfx::TSS_COLORARG1, &saved[1]);
    d->GetTextureStageState(0, gfx::TSS_ALPHAOP, &saved[2]);
    d->GetTextureStageState(0, gfx::TSS_ALPHAARG1, &saved[3]);
    trianglesDrawn_ = 0;
    for (uint32_t i = 0; i < part.materials.size(); ++i) {
        const MeshMaterial& m = part.materials[i];
        // A material counts as textured only if it has a file name, its slot exists and holds a
        // texture, and texturesEnabled is on.
        const bool textured = !m.textureFileName.empty() && part.buffers && i < part.buffers->textures.size() &&
                              part.buffers->textures[i] && texturesEnabled;
        // The texture factor 0xff808080 is selected for both colour and alpha, with depth testing,
        // depth writes and culling off.
        if (!texturesEnabled) {
            // A flat grey silhouette.
            d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
            d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
            d->SetRenderState(gfx::RS_ZENABLE, 0);
            d->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
            d->SetRenderState(gfx::RS_AMBIENT, 0xffffff);
            d->SetRenderState(gfx::RS_TEXTUREFACTOR, 0xff808080);
            d->SetTexture(0, nullptr);
            d->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
            d->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TFACTOR);
            d->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
            d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TFACTOR);
        } else if (textured) {
            ApplyMaterial(d, part, i, color_, true, false, alpha_);
        } else {
            // Used for materials without a loaded texture: grey diffuse at the object's alpha,
            // with no texture bound.
            gfx::Material blank;
            blank.diffuse = {0.5f, 0.5f, 0.5f, alpha_};
            d->SetMaterial(blank);
            d->SetTexture(0, nullptr);
            d->SetRenderState(gfx::RS_TEXTUREFACTOR, 0xff808080);
        }
        trianglesDrawn_ += DrawSubset(i, nullptr);
        d->SetTextureStageState(0, gfx::TSS_COLOROP, saved[0]);
        d->SetTextureStageState(0, gfx::TSS_COLORARG1, saved[1]);
        d->SetTextureStageState(0, gfx::TSS_ALPHAOP, saved[2]);
        d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, saved[3]);
    }
    if (occluder_) d->SetRenderState(gfx::RS_COLORWRITEENABLE, 15);
    // After the loop, depth writes stay on and alpha argument 1 is set back to the texture.
    if (vertexBlending_) {
        d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
        d->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    }
    DisableLights(*context.engine, 0);
    if (context.matrixStack) context.matrixStack->Pop();
}

// --- object-wide operations ---

bool DkObject3d::CreateShadowFromFile(const std::string& path) {
    // Uses the 5 x 5 character grid. The old shadow is replaced even when loading fails, so a
    // failure leaves no shadow.
    shared_->shadow = DkShadow::CreateFromFile(device_, DkShadow::kCharacterGrid, DkShadow::kCharacterGrid, path);
    return bool(shared_->shadow);
}

// Also clears shadowSuppressed, so a later shadow is not held back by an earlier suppression.
void DkObject3d::ReleaseShadow() {
    shared_->shadow.reset();
    shadowSuppressed = false;
}

// The header's animated flag picks the animated or static hardware class. The texture bank is set
// before the stream is read. A missing header or a failed load returns an empty pointer and drops
// the object.
DkObject3dPtr LoadMesh(kav::Reader& read, gfx::Device* device, const std::vector<DkTexturePtr>& textureBank,
                       const std::vector<AnimSoundPtr>* sounds) {
    uint32_t flags = 0;
    if (!ReadMshHeader(read, flags)) {
        kav::DebugOutput("LoadMesh MSH not found\n");
        return {};
    }
    DkObject3dPtr object;
    if (flags & kMshAnimated) object = new DkObject3d_Animated_HW(device);
    else object = new DkObject3d_Static_HW(device);
    if (!textureBank.empty()) object->SetTextureBank(textureBank);
    if (!object->LoadFromStream(read, sounds)) return {};
    return object;
}

// --- the location's LOD model ---

namespace {

// Owns the character and forwards each location update to it.
class LodModel : public LocationLodModel {
public:
    explicit LodModel(std::unique_ptr<cCharacter> character) : character_(std::move(character)) {}
    void Update(float dt, cLocation& location) override { character_->Update(dt, location); }
    cCharacter& Character() { return *character_; }

private:
    std::unique_ptr<cCharacter> character_;
};

}  // namespace

// Returns null for a null model or a model of any other type, since dynamic_cast gives null in
// both cases.
DkObject3d* LodModelBody(LocationLodModel* model) {
    auto* lod = dynamic_cast<LodModel*>(model);
    return lod ? lod->Character().Body() : nullptr;
}

// The loader argument is not used. The factory builds a character from the global engine and sound
// services and returns null when the character has no body. The occluder flag marks that body as
// depth-only.
void RegisterLocationLodFactory(LodBodyLoader) {
    cLocation::SetLodFactory([](const std::string& path, bool absolute, bool occluder) -> std::shared_ptr<LocationLodModel> {
        kav::ServiceRegistry& s = kav::Services();
        CharacterServices services;
        services.engine = s.engine;
        services.sound = s.sound.get();
        auto character = std::make_unique<cCharacter>(services, path, absolute);
        if (!character->HasBody()) return nullptr;
        if (occluder) character->Body()->SetOccluder();
        return std::make_shared<LodModel>(std::move(character));
    });
}
