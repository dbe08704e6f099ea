// Light groups of a location and the engine's dynamic lights. The pictures carry their own
// lighting; these lights only light the 3D characters and items to match them. A view names
// its group; applying a group replaces the engine's dynamic lights and sets the ambient colour.
//
// For content authors: a point light (kind 0) keeps range 0, so it lights nothing; light
// characters with directional lights (any other kind), which reach 1024 units.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/vector.h"
#include "platform/gfx/gfx_types.h"
#include "render/camera.h"
#include "resources/reader.h"

class ZuRavave;

// One light record as stored in a light group ("LIG").
struct Light {
    uint16_t kind = 0;  // 0 point light, anything else directional
    std::string name;
    math::Vec3 vector;  // position (point) or direction (directional), world space
    float red = 0, green = 0, blue = 0;
    float value1 = 0;  // stored, not used by the lighting
    uint16_t value2 = 0;
    uint8_t value3 = 0;
    uint16_t value4 = 0;

    bool IsPoint() const { return kind == 0; }
};

enum class LightReadResult { Ok, NoTag, CutShort };
LightReadResult ReadLight(kav::Reader& read, Light& light);

class DkLightDynamic;

// One light group: its lights in file order and its ambient colour (0..1).
class cLight {
public:
    std::vector<std::shared_ptr<const Light>> lights;
    float ambientRed = 0, ambientGreen = 0, ambientBlue = 0;

    // i32 light count, the lights, the ambient colour. A count past the data ends at the data.
    static LightReadResult Read(kav::Reader& read, cLight& group);

    // Replaces the engine's dynamic lights by this group's and sets the ambient colour.
    void Apply(ZuRavave& engine) const;
};

// A light on the device under a name, at an index of the device's lights.
class DkLightDynamic : public DkLight {
public:
    // Sends the creation description (white diffuse, direction (0, 0, 1), attenuation
    // (0, 1, 0) for a point light) at once.
    DkLightDynamic(gfx::Device* device, std::string name, uint32_t index, bool point);

    // Sends the description when it changed since the last time; true when it sent.
    bool ApplyChanged();
    void Apply(gfx::Device*) override { ApplyChanged(); }
    void Restore(gfx::Device*) override {
        changed_ = true;
        ApplyChanged();
    }

    void SetDiffuse(float r, float g, float b, float a);
    void SetSpecular(float r, float g, float b, float a);
    void SetAmbient(float r, float g, float b, float a);
    void SetPosition(float x, float y, float z);
    void SetDirection(float x, float y, float z);
    void SetAttenuation(float a0, float a1, float a2);
    void SetConeAngles(float inner, float outer);
    // Also sets the attenuation to (0, 255 / range, 0).
    void SetRange(float range);
    // Squared distance from the light's position; 0 for a directional light.
    float DistanceSquared(const math::Vec3& point) const;

    const std::string& Name() const { return name_; }
    uint32_t Index() const { return index_; }
    const gfx::Light& Description() const { return light_; }
    bool Changed() const { return changed_; }

private:
    gfx::Device* device_;
    std::string name_;
    uint32_t index_;
    gfx::Light light_;
    bool changed_ = false;
};
