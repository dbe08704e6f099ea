// cCharacter: the scripts' 3D character. A body mesh read from a character file (CHR), an
// optional shadow mesh (planar or stencil shadow) that follows the body, and the character's
// place on the walkable floors of the current location. Most operations act on the body and
// then on the shadow mesh the same way.
//
// Failures set the pending script error (source "cCharacter"); warnings are printed through
// the services' print. A character whose file could not be read (not a CHR file included)
// raises and has no body: every operation on it does nothing and answers its default.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "3d/chr_file.h"
#include "3d/dk_object3d.h"
#include "anim/animation_info.h"
#include "math/vector.h"

class ZuRavave;
class BSound;
class cLocation;

// What characters are made with: the device, the sound system of the sound banks, the
// interpreter's standard output for warnings and the global effects volume.
struct CharacterServices {
    std::shared_ptr<ZuRavave> engine;
    BSound* sound = nullptr;
    std::function<void(const std::string&)> print;
    std::function<int()> effectVolume;  // unset: 63
};

// A mesh read from a character file, with what the file says about it.
struct CharacterMesh {
    DkObject3dPtr mesh;
    kav::ChrFile file;
    bool invalidHeader = false;  // not a CHR file ("Invalid CHR file!" was logged)
    std::string error;           // why loading failed, for the caller to raise
};

// Reads a character file into a new mesh: path lookup (unless absolute), the banks on the
// services' device and sound system, the box, offset, sound volume and priority. A failure
// leaves `out.mesh` null and its message in `out.error`; the caller raises it with its own
// source line.
bool LoadCharacterMesh(const CharacterServices& services, const std::string& path, bool absolute,
                       CharacterMesh& out);

class cCharacter {
public:
    using Point2 = std::tuple<float, float>;
    using Point3 = std::tuple<float, float, float>;

    cCharacter(const CharacterServices& services, const std::string& path, bool absolute = false,
               const std::string& vertexEffect = {}, const std::string& pixelEffect = {});
    // Shares the meshes; copies every field and map.
    cCharacter(const cCharacter& other) = default;
    cCharacter& operator=(const cCharacter&) = delete;

    bool HasBody() const { return bool(body_); }

    void SetWorldPosition(float x, float y, float z);
    void SetRealPosition3d(float x, float y, float z);
    void ResetPosition();
    Point2 CalcPosition(Point2 point, cLocation& location);
    Point2 FloorChanged(cLocation& location);
    std::tuple<float, float, float, float, float, float> GetRealPositionAndDirection();
    void LookAt(float x, float y, float z);
    void Rotate(float angle);
    Point3 GetCurrentLookAt();
    void NeckLookAt(float x, float y, float z);
    void NeckReset();
    std::tuple<int, int, int, int> ComputeScreenRect(cLocation& location);

    void Update(float dt, cLocation& location);
    void UpdateAnimation(float dt, cLocation& location, bool managerOnly = false);
    void PlayAnimation(const std::string& name, bool randomStart = false, float interpolationTime = -1,
                       float fps = -1);
    void StopAnimation(bool flag) { animating_ = flag; }
    bool IsAnimationFinished();
    int GetAnimationLoopCount();
    Animation GetAnimationInfo(const std::string& name);
    void SetInterpolationTime(float seconds) { interpolationTime_ = seconds; }
    std::tuple<float, float> GetSpeedParameters() const { return {speed_[0], speed_[1]}; }

    void SetColor(float r, float g, float b);
    void SetShadowColor(float r, float g, float b);
    void SetShadowAlpha(float alpha);
    void SetSoundVolume(int volume);
    void SetSoundPause(bool pause);
    void SetVertexBlending(bool flag);
    void SetPriority(int priority);
    void EnableLight();
    void DisableLight();
    void HideObject(const std::string& name, const std::string& shadowName);
    void ShowObject(const std::string& name, const std::string& shadowName);
    Point3 GetBonePosition(const std::string& name);
    void Match(const cCharacter& other);
    std::unique_ptr<cCharacter> Clone() const;
    int GetTrianglesDrawed() const;

    // Shadows.
    void CreateShadow(const std::string& file);
    void EnableShadow();
    void DisableShadow();
    bool LoadShadowPlaneFromFile(const std::string& path, bool forcePosition = false);
    bool LoadShadowStencil(const std::string& path);
    void AddShadowPlane();
    void RemoveShadowPlane();
    void SetNormalPlane(float a, float b, float c, float d);
    void SetShadowPlaneLight(float x, float y, float z);


    // For the engine's other parts and the tests.
    const std::string& Name() const { return name_; }
    DkObject3d* Body() const { return body_.get(); }
    DkObject3d* ShadowMesh() const { return shadowMesh_.get(); }
    bool Animating() const { return animating_; }
    math::Vec3 StoredPosition() const { return position_; }
    float InterpolationTime() const { return interpolationTime_; }
    float Rotation() const { return rotation_; }
    const std::string& VertexEffect() const { return vertexEffect_; }
    const std::string& PixelEffect() const { return pixelEffect_; }

private:
    // Calls f on the body, then on the shadow mesh when there is one.
    template <class F>
    void BothMeshes(F&& f) const {
        if (body_) f(*body_);
        if (shadowMesh_) f(*shadowMesh_);
    }
    void Print(const std::string& text) const;
    bool LoadShadowMesh(const std::string& path, unsigned line, CharacterMesh& out);
    // The blob's footprint (centre and size of the body's box in world x-z) and floor.
    void UpdateFootprint(const std::shared_ptr<kav::DkFloor>& floor);

    CharacterServices services_;
    std::string name_;
    DkObject3dPtr body_;
    DkObject3dPtr shadowMesh_;
    bool animating_ = false;
    math::Vec3 position_;
    float speed_[2] = {0, 0};
    float interpolationTime_ = 0.125f;
    float rotation_ = 0;
    std::map<std::string, const math::Matrix*> boneMap_;
    std::map<std::string, const math::Matrix*> boneCache_;
    std::string vertexEffect_, pixelEffect_;
};
