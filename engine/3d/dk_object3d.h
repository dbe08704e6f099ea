// DkObject3d: the drawable 3D mesh. A hierarchy of named frames carrying meshes, read from X
// data, drawn into a location's 3D scene with the world transform its owner gives it.
//
//   DkObject3d                      world transform, colours, box, texture bank, frame map
//     DkObject3d_Static             one rigid mesh shared with clones
//       DkObject3d_Static_HW / _SW  render policy 0 / 1
//     DkObject3d_Animated           frame hierarchy, skinned parts, animation manager
//       DkObject3d_Animated_HW      skinning on the device (vertex blending, world matrices 256..)
//       DkObject3d_Animated_SW      skinning on the processor
//
// The virtual operations keep the engine's slot order; the base bodies do nothing and answer
// false, 0 or an empty result, which is what the static family keeps for the animation slots.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "2d/dk_texture.h"
#include "3d/mesh/mesh_data.h"
#include "anim/dk_animation_manager.h"
#include "audio/sound_bank.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "render/vobject.h"
#include "resources/reader.h"

class ZuRavave;
class DkShadow;
namespace gfx { class Device; }
namespace kav { class DkFloor; }

// The editable form of the manager; adds nothing the engine depends on.
class DkAnimationManager_Editing : public DkAnimationManager {
public:
    using DkAnimationManager::DkAnimationManager;
};

// One loaded object's box and blob shadow, shared with clones.
struct Shared3DInfo {
    float sizeX = 0, sizeZ = 0;   // twice the box width / depth
    float footprintX = 0, footprintZ = 0;          // centre of the transformed box (x, z)
    float footprintSizeX = 0, footprintSizeZ = 0;  // its extent
    std::shared_ptr<DkShadow> shadow;
    math::Vec3 boxOffset;
    math::Vec3 corners[8];
};

// Planar-shadow settings of an object.
struct ShadowPlaneSettings {
    std::shared_ptr<kav::DkFloor> floor;   // the location's current floor, written by Update
    math::Vec4 plane{0, -1, 0, 0};         // a, b, c, d
    math::Vec3 light{-0.5f, 0.5f, 0.3f};
    bool enabled = false;                  // what UsesStencilBlend answers
};

enum RenderPolicy : uint32_t { RENDER_POLICY_HW = 0, RENDER_POLICY_SW = 1 };
enum SkinningMethod : int32_t { SKINNING_BLENDED = 0, SKINNING_SOFTWARE = 2 };

class DkObject3d;
using DkObject3dPtr = VPtr<DkObject3d>;

// Where a load reads its X data: a path, or bytes already in memory.
struct XSource {
    std::string path;   // file load when `data` is empty
    std::string data;   // X data in memory (stream loads)
    bool FromMemory() const { return !data.empty() || path.empty(); }
    static XSource File(std::string p) { return {std::move(p), {}}; }
    static XSource Memory(std::string d) { return {{}, std::move(d)}; }
};

class DkObject3d : public virtual VObject {
public:
    // --- factories ---
    // Policy 0 builds the _HW class, 1 the _SW class; anything else logs and gives null. Null
    // also when the load fails.
    static DkObject3dPtr CreateFromX(gfx::Device* device, const XSource& source, uint32_t policy);
    static DkObject3dPtr CreateStaticFromX(gfx::Device* device, const XSource& source, uint32_t policy);

    explicit DkObject3d(gfx::Device* device);
    ~DkObject3d() override;

    // --- virtual table, in slot order ---
    virtual bool LoadFromXFile(const XSource& source) { return false; }                       // 0
    virtual bool LoadAnimationsFromXFile(const XSource& source) { return false; }             // 1
    virtual bool LoadFromStream(kav::Reader& read, const std::vector<AnimSoundPtr>* sounds) {  // 2
        return false;
    }
    virtual DkObject3dPtr Clone() { return {}; }                                               // 3
    virtual void SetSoundVolume(int volume) {}                                                 // 4
    virtual void SetSoundPause(bool pause) {}                                                  // 5
    virtual void ResetAnimationClock() {}                                                      // 6
    virtual void Update(float dt, std::shared_ptr<kav::DkFloor> floor, bool managerOnly) {}    // 7
    virtual bool IsAnimated() { return false; }                                                // 8
    virtual bool SetAnimation(const std::string& name) { return false; }                       // 9
    virtual bool SetAnimation(int32_t index) { return false; }                                 // 10
    virtual bool SetAnimationInterpolated(const std::string& name, float time, float speed) {  // 11
        return false;
    }
    virtual bool SetAnimationInterpolated(int32_t index, float time, float speed) { return false; }  // 12
    virtual bool SetAnimationInterpolatedRandomStart(const std::string& name, float time,           // 13
                                                     float speed) {
        return false;
    }
    virtual bool SetAnimationInterpolatedRandomStart(int32_t index, float time, float speed) {  // 14
        return false;
    }
    virtual const AnimationRecord* GetAnimationInfo(const std::string& name) { return nullptr; }  // 15
    virtual std::vector<std::string> GetAnimationNames() { return {}; }                          // 16
    virtual bool IsAnimationFinished() { return false; }                                         // 17
    virtual int32_t GetAnimationLoopCount() { return 0; }                                        // 18
    virtual void SetAnimationLoop(bool loop) {}                                                  // 19
    virtual void SetAnimationSpeed(float fps) {}                                                 // 20
    virtual bool LoadTexturesFromXData(const std::string& data) { return false; }                // 21
    virtual bool GetFrameMatrix(const std::string& name, math::Matrix& out);                     // 22
    virtual bool SetFrameMatrix(const std::string& name, const math::Matrix& m) { return false; }  // 23
    virtual void FindFrames(const std::string& substring, std::vector<std::string>& names) {}    // 24
    virtual bool LoadAnimationFile(const std::string& name) { return false; }                    // 25
    virtual int32_t GetCurrentFrameKey() { return 0; }                                           // 26
    virtual int32_t GetFrameCount() { return 0; }                                                // 27
    virtual DkAnimationManager_Editing* GetAnimationManager() { return nullptr; }                // 28
    virtual std::vector<DkTexturePtr> GetTextureBank() { return textureBank_; }                  // 29
    virtual float GetFramePosition() { return 0; }                                               // 30
    virtual void SetFramePosition(float position) {}                                             // 31
    virtual bool CreateShadowFromFile(const std::string& path);                                  // 32
    virtual void ReleaseShadow();                                                                // 33
    virtual void SetWorldPosition(float x, float y, float z);                                    // 34
    virtual math::Vec3 GetWorldPosition();                                                       // 35
    virtual void LookAt(float x, float z);                                                       // 36
    virtual void Rotate(float angle);                                                            // 37
    virtual void GetWorldMatrix(math::Matrix& out) { out = world_; }                             // 38
    virtual void SetWorldMatrix(const math::Matrix& m);                                          // 39
    // 40: Release is the drawable's (VObject::Release).
    virtual bool SetShadowSuppressed(bool flag) { shadowSuppressed = flag; return true; }        // 41
    virtual void GetCurrentLookAt(float& x, float& y, float& z);                                 // 42
    virtual bool GetRealPositionAndDirection(math::Matrix& out);                                 // 43
    virtual int32_t Reserved44() { return 0; }                                                   // 44
    virtual bool UseStencilShadow(const math::Vec3& lightDirection);                             // 45
    virtual const std::map<std::string, const math::Matrix*>& GetFrameMatrixMap() { return frameMap_; }  // 46
    virtual int32_t DrawSubset(uint32_t index, void* part) { return 0; }                         // 47

    // --- drawable operations ---
    bool UsesStencilBlend() override { return shadowPlane_.enabled; }
    float GetSortDepth(DkCamera* camera) override;
    bool IsMesh() override { return true; }
    void EnableLight() override { lightingEnabled_ = true; }
    void DisableLight() override { lightingEnabled_ = false; }
    bool SetOccluder() override { occluder_ = true; return true; }
    bool ClearOccluder() override { occluder_ = false; return false; }
    bool IsOccluder() override { return occluder_; }

    // --- non-virtual operations characters use ---
    void SetColor(float r, float g, float b) { color_ = {r, g, b}; }
    math::Vec3 GetColor() const { return color_; }
    void SetShadowColor(float r, float g, float b) { shadowColor_ = {r, g, b}; }
    math::Vec3 GetShadowColor() const { return shadowColor_; }
    void SetShadowAlpha(float a) { shadowAlpha_ = a; alpha_ = a; }
    float GetShadowAlpha() const { return shadowAlpha_; }
    float GetAlpha() const { return alpha_; }
    void EnableShadow(bool on) { shadowEnabled_ = on; }
    bool ShadowEnabled() const { return shadowEnabled_; }
    void SetDrawFlag(bool on) { drawFlag_ = on; }
    bool DrawFlag() const { return drawFlag_; }
    void SetVertexBlending(bool on) { vertexBlending_ = on; }
    bool VertexBlending() const { return vertexBlending_; }
    void SetShortValues(int16_t a, int16_t b) { shortValues_[0] = a; shortValues_[1] = b; }
    bool LightingEnabled() const { return lightingEnabled_; }
    // The box stands on the origin: x = +-w/2, y = 0..h, z = +-d/2. Unlike the original setter
    // this keeps the box offset, so a file's offset survives a later box change.
    void SetBox(float width, float height, float depth);
    void SetBoxOffset(float x, float y, float z);
    const Shared3DInfo& SharedInfo() const { return *shared_; }
    Shared3DInfo& SharedInfo() { return *shared_; }
    // Turns the frame named "NECK" so the head faces the world point; NeckReset gives the
    // frame its rest transform back. False when the mesh has no such frame.
    bool NeckLookAt(float x, float y, float z);
    bool NeckReset();
    ShadowPlaneSettings& ShadowPlane() { return shadowPlane_; }
    const ShadowPlaneSettings& ShadowPlane() const { return shadowPlane_; }
    // The texture bank consumed front first while materials are resolved.
    void SetTextureBank(std::vector<DkTexturePtr> bank) { textureBank_ = std::move(bank); }
    const std::map<std::string, DkTexturePtr>& TextureMap() const { return textureMap_; }
    int32_t GetTrianglesDrawed() const { return trianglesDrawn_; }
    gfx::Device* Device() const { return device_; }
    const math::Matrix& World() const { return world_; }

protected:
    // Texture for a material's file name: the map, else the next bank entry, else loaded by
    // name (a blank 32 x 32 after "Error load (%s)").
    DkTexturePtr ResolveTexture(const std::string& fileName);
    // Switches on the nearest lights of the engine for a point: directional lights first, then
    // point lights by distance, at most kMaxLights. Returns how many were switched on.
    static constexpr uint32_t kMaxLights = 8;
    uint32_t EnableNearestLights(ZuRavave& engine, const math::Vec3& point);
    void DisableLights(ZuRavave& engine, uint32_t count);
    virtual void MarkDirty() {}
    void CopySettingsTo(DkObject3d& other) const;

    int32_t trianglesDrawn_ = 0;
    std::vector<DkTexturePtr> textureBank_;
    std::map<std::string, DkTexturePtr> textureMap_;
    std::shared_ptr<Shared3DInfo> shared_;
    math::Vec3 shadowColor_{0.3f, 0.3f, 0.3f};
    float shadowAlpha_ = 0.5f;
    bool shadowEnabled_ = true;
    bool drawFlag_ = true;
    gfx::Device* device_ = nullptr;
    math::Matrix world_ = math::Matrix::Identity();
    math::Vec3 color_;
    int16_t shortValues_[2] = {0, 0};
    bool vertexBlending_ = false;
    bool occluder_ = false;
    ShadowPlaneSettings shadowPlane_;
    bool lightingEnabled_ = true;
    float alpha_ = 0.5f;
    std::map<std::string, const math::Matrix*> frameMap_;
    std::string textureFolder_;             // where a file load's textures are looked for
    std::vector<uint32_t> litLights_;       // device light indices switched on by this object
};

// --- static meshes ---

struct SharedStaticInfo;

class DkObject3d_Static : public DkObject3d {
public:
    explicit DkObject3d_Static(gfx::Device* device, uint32_t policy);
    ~DkObject3d_Static() override;

    bool LoadFromXFile(const XSource& source) override;
    bool LoadFromStream(kav::Reader& read, const std::vector<AnimSoundPtr>* sounds) override;
    bool LoadTexturesFromXData(const std::string& data) override;
    void Render(RenderContext& context) override;
    void ShowObject(const char* part) override;
    void HideObject(const char* part) override;
    int32_t DrawSubset(uint32_t index, void* part) override;

    uint32_t Policy() const { return policy_; }
    bool HasMesh() const;
    // The mesh kept (the last of the data), null before a load.
    const kav::mesh::MeshPart* Mesh() const;

protected:
    DkObject3dPtr CloneAs(DkObject3d_Static* fresh) const;
    bool LoadXData(const std::string& data, const std::string& name);

    uint32_t policy_;
    std::shared_ptr<SharedStaticInfo> static_;
    std::vector<std::string> textureNames_;
};

class DkObject3d_Static_HW : public DkObject3d_Static {
public:
    explicit DkObject3d_Static_HW(gfx::Device* device) : DkObject3d_Static(device, RENDER_POLICY_HW) {}
    DkObject3dPtr Clone() override;
};

class DkObject3d_Static_SW : public DkObject3d_Static {
public:
    explicit DkObject3d_Static_SW(gfx::Device* device) : DkObject3d_Static(device, RENDER_POLICY_SW) {}
    DkObject3dPtr Clone() override;
};

// --- animated meshes ---

class DkObject3d_Animated : public DkObject3d {
public:
    DkObject3d_Animated(gfx::Device* device, uint32_t policy, int32_t method);
    ~DkObject3d_Animated() override;

    bool LoadFromXFile(const XSource& source) override;
    bool LoadAnimationsFromXFile(const XSource& source) override;
    bool LoadFromStream(kav::Reader& read, const std::vector<AnimSoundPtr>* sounds) override;
    void SetSoundVolume(int volume) override;
    void SetSoundPause(bool pause) override;
    void ResetAnimationClock() override;
    void Update(float dt, std::shared_ptr<kav::DkFloor> floor, bool managerOnly) override;
    bool IsAnimated() override { return true; }
    bool SetAnimation(const std::string& name) override;
    bool SetAnimation(int32_t index) override;
    bool SetAnimationInterpolated(const std::string& name, float time, float speed) override;
    bool SetAnimationInterpolated(int32_t index, float time, float speed) override;
    bool SetAnimationInterpolatedRandomStart(const std::string& name, float time, float speed) override;
    bool SetAnimationInterpolatedRandomStart(int32_t index, float time, float speed) override;
    const AnimationRecord* GetAnimationInfo(const std::string& name) override;
    std::vector<std::string> GetAnimationNames() override;
    bool IsAnimationFinished() override;
    int32_t GetAnimationLoopCount() override;
    void SetAnimationLoop(bool loop) override;
    void SetAnimationSpeed(float fps) override;
    bool GetFrameMatrix(const std::string& name, math::Matrix& out) override;
    bool SetFrameMatrix(const std::string& name, const math::Matrix& m) override;
    void FindFrames(const std::string& substring, std::vector<std::string>& names) override;
    int32_t GetCurrentFrameKey() override;
    int32_t GetFrameCount() override;
    DkAnimationManager_Editing* GetAnimationManager() override { return &manager_; }
    float GetFramePosition() override;
    void SetFramePosition(float position) override;
    void SetWorldPosition(float x, float y, float z) override;
    void LookAt(float x, float z) override;
    void Rotate(float angle) override;
    void SetWorldMatrix(const math::Matrix& m) override;
    bool GetRealPositionAndDirection(math::Matrix& out) override;
    int32_t DrawSubset(uint32_t index, void* part) override;

    void Render(RenderContext& context) override;
    void ShowObject(const char* part) override;
    void HideObject(const char* part) override;

    int32_t Method() const { return method_; }
    uint32_t Policy() const { return policy_; }
    // The current hierarchy (front of the list), null before a load.
    kav::mesh::MeshRoot* CurrentRoot() const { return roots_.empty() ? nullptr : roots_.front().get(); }
    // Recomputes the combined transforms when the world or a frame matrix changed.
    void UpdateCombinedTransforms();
    // Poses the frames from the manager's keys (what Update does after the manager step).
    void PoseFrames();

protected:
    void MarkDirty() override { dirty_ = true; }
    bool LoadRoot(const XSource& source);
    void RebuildFrameMap();
    // Builds the part's device buffers when they were built for another skinning method.
    bool EnsureBuffers(kav::mesh::MeshPart& part);
    void DrawPart(kav::mesh::MeshPart& part, const kav::mesh::MeshFrame& frame, const kav::mesh::MeshRoot& root,
                  bool stencil, const math::Matrix* flatten);
    // blendWeights: the device's blend weights for the group, -1 to blend it on the processor.
    void DrawOrQueue(kav::mesh::MeshPart& part, const kav::mesh::MeshFrame& frame, uint32_t group, bool stencil,
                     int32_t blendWeights);
    void DrawGroup(kav::mesh::MeshPart& part, const kav::mesh::MeshFrame& frame, uint32_t group, bool stencil,
                   int32_t blendWeights);
    void DrawBlobShadow(RenderContext& context, const math::Vec3& realPosition);

    struct Queued {
        kav::mesh::MeshPart* part;
        const kav::mesh::MeshFrame* frame;
        uint32_t group;
        int pass;
        int32_t blendWeights;
    };

    uint32_t policy_;
    int32_t method_;
    DkAnimationManager_Editing manager_;
    std::list<std::unique_ptr<kav::mesh::MeshRoot>> roots_;
    bool dirty_ = true;
    std::vector<Queued> queue_;          // translucent groups of this frame, reused
    uint32_t lastBones_[4] = {};         // bone in each blend slot, for the changed-only upload
};

class DkObject3d_Animated_HW : public DkObject3d_Animated {
public:
    explicit DkObject3d_Animated_HW(gfx::Device* device)
        : DkObject3d_Animated(device, RENDER_POLICY_HW, SKINNING_BLENDED) {}
};

class DkObject3d_Animated_SW : public DkObject3d_Animated {
public:
    explicit DkObject3d_Animated_SW(gfx::Device* device)
        : DkObject3d_Animated(device, RENDER_POLICY_SW, SKINNING_SOFTWARE) {}
    int32_t DrawSubset(uint32_t, void*) override { return 0; }
};

// An MSH stream: "MSH", flags (bit 0: animated), then the body read by the new object's
// LoadFromStream. `textureBank` (when not empty) is copied into the object first; `sounds`
// resolve the frame sounds of the animation chunk. Null after a message on failure.
DkObject3dPtr LoadMesh(kav::Reader& read, gfx::Device* device, const std::vector<DkTexturePtr>& textureBank,
                       const std::vector<AnimSoundPtr>* sounds);

// Unused; kept so callers written against the first form of RegisterLocationLodFactory build.
using LodBodyLoader = std::function<DkObject3dPtr(gfx::Device* device, const std::string& path, bool absolute)>;
// Registers with the location the factory of its LOD model: a character read from the file
// (its mesh, static or animated as the file says), updated and queued with the location, its
// body a depth-only occluder when the location asks for one. Called by the engine's Init, so
// the location library never links this one.
void RegisterLocationLodFactory(LodBodyLoader unused = {});
class LocationLodModel;
// The body of a LOD model made by that factory; null for any other model.
DkObject3d* LodModelBody(LocationLodModel* model);
