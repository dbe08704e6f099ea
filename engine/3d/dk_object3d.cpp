#include "3d/dk_object3d.h"

#include <algorithm>
#include <cmath>

#include "frame/diagnostics.h"
#include "location/camera.h"
#include "location/light.h"
#include "render/zuravave.h"

using math::Matrix;
using math::Vec3;

DkObject3d::DkObject3d(gfx::Device* device) : shared_(std::make_shared<Shared3DInfo>()), device_(device) {
    kind = VOBJECT_MESH;
    SetBox(4.0f, 6.0f, 4.0f);
}

DkObject3d::~DkObject3d() = default;

DkObject3dPtr DkObject3d::CreateFromX(gfx::Device* device, const XSource& source, uint32_t policy) {
    DkObject3dPtr object;
    if (policy == RENDER_POLICY_HW) object = new DkObject3d_Animated_HW(device);
    else if (policy == RENDER_POLICY_SW) object = new DkObject3d_Animated_SW(device);
    else {
        kav::DebugOutput("DkObject3d::CreateFromX: Invalid render policy " + std::to_string(policy) + "\n");
        return {};
    }
    if (!object->LoadFromXFile(source)) return {};
    return object;
}

DkObject3dPtr DkObject3d::CreateStaticFromX(gfx::Device* device, const XSource& source, uint32_t policy) {
    DkObject3dPtr object;
    if (policy == RENDER_POLICY_HW) object = new DkObject3d_Static_HW(device);
    else if (policy == RENDER_POLICY_SW) object = new DkObject3d_Static_SW(device);
    else {
        kav::DebugOutput("DkObject3d::CreateStaticFromX: Invalid render policy " + std::to_string(policy) + "\n");
        return {};
    }
    if (!object->LoadFromXFile(source)) return {};
    return object;
}

bool DkObject3d::GetFrameMatrix(const std::string&, Matrix&) { return false; }

void DkObject3d::SetBox(float width, float height, float depth) {
    Shared3DInfo& s = *shared_;
    s.sizeX = 2 * width;
    s.sizeZ = 2 * depth;
    int i = 0;
    for (float x : {-width / 2, width / 2})
        for (float y : {0.0f, height})
            for (float z : {-depth / 2, depth / 2}) s.corners[i++] = {x, y, z};
}

void DkObject3d::SetBoxOffset(float x, float y, float z) { shared_->boxOffset = {x, y, z}; }

void DkObject3d::SetWorldPosition(float x, float y, float z) {
    world_.m[3][0] = x;
    world_.m[3][1] = y;
    world_.m[3][2] = z;
    MarkDirty();
}

Vec3 DkObject3d::GetWorldPosition() { return {world_.m[3][0], world_.m[3][1], world_.m[3][2]}; }

void DkObject3d::LookAt(float x, float z) {
    Matrix real;
    GetRealPositionAndDirection(real);
    const float px = real.m[3][0], pz = real.m[3][2];
    Vec3 dir{x - px, 0, -(z - pz)};
    const float len2 = math::Dot(dir, dir);
    if (len2 < 0.0001f) return;
    dir = dir * (1.0f / std::sqrt(len2));
    // Rows: right, up, forward (row 3 is the look direction); the position row stays.
    const Vec3 up{0, 1, 0};
    const Vec3 right = math::Normalize(math::Cross(up, dir));
    const Vec3 realUp = math::Cross(dir, right);
    const Vec3 rows[3] = {right, realUp, dir};
    for (int r = 0; r < 3; ++r) {
        world_.m[r][0] = rows[r].x;
        world_.m[r][1] = rows[r].y;
        world_.m[r][2] = rows[r].z;
        world_.m[r][3] = 0;
    }
    MarkDirty();
}

void DkObject3d::Rotate(float angle) {
    // Turn about the object's own vertical axis: the rotation applies to the 3 x 3 part only, so
    // the position does not swing around the world origin.
    const Matrix r = math::MatrixRotationY(angle);
    Matrix turned = world_;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += world_.m[i][k] * r.m[k][j];
            turned.m[i][j] = s;
        }
    world_ = turned;
    MarkDirty();
}

void DkObject3d::SetWorldMatrix(const Matrix& m) {
    world_ = m;
    MarkDirty();
}

void DkObject3d::GetCurrentLookAt(float& x, float& y, float& z) {
    x = world_.m[2][0];
    y = world_.m[2][1];
    z = world_.m[2][2];
}

bool DkObject3d::GetRealPositionAndDirection(Matrix& out) {
    out = world_;
    return false;
}

bool DkObject3d::UseStencilShadow(const Vec3&) {
    kind = VOBJECT_SHADOW_VOLUME;
    return true;
}

float DkObject3d::GetSortDepth(DkCamera* camera) {
    Matrix real;
    GetRealPositionAndDirection(real);
    const Vec3 p{real.m[3][0], real.m[3][1], real.m[3][2]};
    // The position's distance in front of the camera along its view axis (world units), the
    // unit a view's 2D objects give their z in, so characters and the pictures of one bucket
    // sort against each other: farther first. The view is right-handed (it looks along -z).
    auto* c = dynamic_cast<kav::DkCamera*>(camera);
    if (!c) return p.z;
    return -math::TransformCoord(p, c->View()).z;
}

namespace {

// How far a head turns from the body's forward: sideways, and up or down.
constexpr float kNeckYawLimit = 70.0f * 3.14159265f / 180.0f;
constexpr float kNeckPitchLimit = 35.0f * 3.14159265f / 180.0f;

// The direction `d` brought within the neck's reach around the forward `f` (both unit
// vectors): its turn about the vertical and its elevation, each relative to f, clamped.
Vec3 WithinNeckReach(const Vec3& f, const Vec3& d) {
    const float pi = 3.14159265f;
    const float yawF = std::atan2(f.x, f.z), pitchF = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    float yaw = std::atan2(d.x, d.z) - yawF;
    if (yaw > pi) yaw -= 2 * pi;
    if (yaw < -pi) yaw += 2 * pi;
    yaw = std::clamp(yaw, -kNeckYawLimit, kNeckYawLimit) + yawF;
    const float pitch =
        std::clamp(std::asin(std::clamp(d.y, -1.0f, 1.0f)) - pitchF, -kNeckPitchLimit, kNeckPitchLimit) + pitchF;
    return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}

}  // namespace

bool DkObject3d::NeckLookAt(float x, float y, float z) {
    Matrix neck;
    if (!GetFrameMatrix("NECK", neck)) return false;
    Matrix real;
    GetRealPositionAndDirection(real);
    const Vec3 p{real.m[3][0], real.m[3][1], real.m[3][2]};
    const Vec3 target{x, y, z};
    // The arc from the body's forward to the target; a target behind the body (smaller z) is
    // mirrored through the position so the head never turns past the shoulders.
    const Vec3 toTarget = z < p.z ? p - target : target - p;
    const Vec3 forwardRow{world_.m[2][0], world_.m[2][1], world_.m[2][2]};
    // A target at the position itself or a degenerate world has no direction: nothing to turn to.
    if (math::LengthSq(toTarget) < 1e-12f || math::LengthSq(forwardRow) < 1e-12f) return true;
    const Vec3 f = math::Normalize(forwardRow);
    const Vec3 d = WithinNeckReach(f, math::Normalize(toTarget));
    const Vec3 c = math::Cross(f, d);
    float k = std::fabs(math::Dot(f, d));
    if (k > 1.0f) k = 0.0f;
    const float s = std::sqrt(2.0f * (k + 1.0f));
    if (s < 0.0001f) return true;
    // Targets on the side the real position's first row points to leave the head as it is.
    if (real.m[0][0] * x + real.m[0][1] * y + real.m[0][2] * z > 0.0f) return true;
    const math::Quaternion q{-c.x / s, -c.y / s, -c.z / s, s / 2.0f};
    return SetFrameMatrix("NECK", math::MatrixRotationQuaternion(q));
}

bool DkObject3d::NeckReset() { return SetFrameMatrix("NECK", Matrix::Identity()); }

DkTexturePtr DkObject3d::ResolveTexture(const std::string& fileName) {
    if (!textureBank_.empty() || !textureMap_.empty()) {
        auto it = textureMap_.find(fileName);
        if (it != textureMap_.end()) return it->second;
        if (!textureBank_.empty()) {
            DkTexturePtr t = textureBank_.front();
            textureBank_.erase(textureBank_.begin());
            textureMap_[fileName] = t;
            return t;
        }
        // A bank shorter than the mesh's texture names: load the rest by name.
    }
    DkTexturePtr t;
    if (device_) {
        // As named, then beside the X file: exporters often write the path of the machine they
        // ran on ("C:\\models\\skin.tga"), whose last part is the file next to the X file.
        std::string name = fileName;
        for (char& c : name)
            if (c == '\\') c = '/';
        const size_t slash = name.find_last_of('/');
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        const std::string candidates[] = {fileName, name, textureFolder_ + "/" + name, textureFolder_ + "/" + base};
        for (size_t i = 0; i < std::size(candidates) && !t; ++i)
            if (i < 2 || !textureFolder_.empty()) t = kav::CreateFromImageFile(device_, candidates[i]);
        if (!t) {
            kav::ErrorMessage("Error load (%s)", fileName.c_str());
            t = kav::CreateBlankTexture(device_, 32, 32);
        }
    }
    textureMap_[fileName] = t;
    return t;
}

uint32_t DkObject3d::EnableNearestLights(ZuRavave& engine, const Vec3& point) {
    DisableLights(engine, uint32_t(litLights_.size()));
    struct Candidate {
        uint32_t index;
        float distance2;   // -1 for directional lights: they come first
    };
    Candidate found[64];
    size_t n = 0;
    for (const auto& light : engine.DynamicLights()) {
        auto* d = dynamic_cast<DkLightDynamic*>(light.get());
        if (!d || n == std::size(found)) continue;
        const bool directional = d->Description().type == gfx::LIGHT_DIRECTIONAL;
        found[n++] = {d->Index(), directional ? -1.0f : d->DistanceSquared(point)};
    }
    std::stable_sort(found, found + n, [](const Candidate& a, const Candidate& b) { return a.distance2 < b.distance2; });
    gfx::Device* d = engine.GetDevice();
    for (size_t i = 0; i < n && litLights_.size() < kMaxLights; ++i) {
        if (std::find(litLights_.begin(), litLights_.end(), found[i].index) != litLights_.end()) continue;
        d->LightEnable(found[i].index, true);
        litLights_.push_back(found[i].index);
    }
    return uint32_t(litLights_.size());
}

void DkObject3d::DisableLights(ZuRavave& engine, uint32_t) {
    for (uint32_t index : litLights_) engine.GetDevice()->LightEnable(index, false);
    litLights_.clear();
}

void DkObject3d::CopySettingsTo(DkObject3d& o) const {
    o.priority = priority;
    o.visible = visible;
    o.kind = kind;
    o.shadowSuppressed = shadowSuppressed;
    o.extraFlag2 = extraFlag2;
    o.reflectionFlag = reflectionFlag;
    o.extraFlag4 = extraFlag4;
    o.texturesEnabled = texturesEnabled;
    o.trianglesDrawn_ = trianglesDrawn_;
    o.textureBank_ = textureBank_;
    o.textureMap_ = textureMap_;
    o.shared_ = shared_;
    o.shadowColor_ = shadowColor_;
    o.shadowAlpha_ = shadowAlpha_;
    o.shadowEnabled_ = shadowEnabled_;
    o.drawFlag_ = drawFlag_;
    o.world_ = world_;
    o.color_ = color_;
    o.shortValues_[0] = shortValues_[0];
    o.shortValues_[1] = shortValues_[1];
    o.vertexBlending_ = vertexBlending_;
    o.occluder_ = occluder_;
    o.shadowPlane_ = shadowPlane_;
    o.lightingEnabled_ = lightingEnabled_;
    o.alpha_ = alpha_;
    o.textureFolder_ = textureFolder_;
}
