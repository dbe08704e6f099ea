/*
 * Reads light groups from a location stream and turns them into device lights. ReadLight parses
 * one tagged record, cLight::Read reads a counted list of records followed by an ambient colour,
 * and cLight::Apply rebuilds the engine's dynamic light list from those records. Each
 * DkLightDynamic keeps its own gfx::Light description, sends it to the device once when built, and
 * sends it again only after a setter has marked it changed and ApplyChanged runs.
 */
#include "location/light.h"

#include "render/zuravave.h"

namespace {

// Layout is a u16 byte count followed by that many bytes: a count of 3 sizes the string to 3
// characters and reads exactly 3 bytes into it, while a count of 0 returns an empty string without
// reading further.
bool ReadString(kav::Reader& read, std::string& value) {
    uint16_t length = 0;
    if (!kav::ReadU16(read, length)) return false;
    value.assign(length, '\0');
    return length == 0 || kav::ReadExact(read, value.data(), length);
}

}  // namespace

LightReadResult ReadLight(kav::Reader& read, Light& light) {
    if (!kav::ReadTag(read, "LIG")) return LightReadResult::NoTag;
    // The name is read only when the kind was read; either failure reports CutShort.
    if (!kav::ReadU16(read, light.kind) || !ReadString(read, light.name)) return LightReadResult::CutShort;
    // The remaining fields are read without individual checks; f.Ok() at the end decides whether
    // any of them ran out of data. Their order is the record layout: three f32 for the vector,
    // three f32 for the colour, then f32, u16, u8, u16.
    kav::FieldReader f(read);
    light.vector = {f.F32(), f.F32(), f.F32()};
    light.red = f.F32();
    light.green = f.F32();
    light.blue = f.F32();
    light.value1 = f.F32();
    light.value2 = f.U16();
    light.value3 = f.U8();
    light.value4 = f.U16();
    return f.Ok() ? LightReadResult::Ok : LightReadResult::CutShort;
}

// --- cLight ---

LightReadResult cLight::Read(kav::Reader& read, cLight& group) {
    // A negative count runs no iteration. The list is cleared first, and a failing record returns
    // at once, leaving the lights read before it in the group.
    int32_t count = 0;
    if (!kav::ReadI32(read, count)) return LightReadResult::CutShort;
    group.lights.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto light = std::make_shared<Light>();
        const LightReadResult r = ReadLight(read, *light);
        if (r != LightReadResult::Ok) return r;
        group.lights.push_back(std::move(light));
    }
    kav::FieldReader f(read);
    group.ambientRed = f.F32();
    group.ambientGreen = f.F32();
    group.ambientBlue = f.F32();
    return f.Ok() ? LightReadResult::Ok : LightReadResult::CutShort;
}

void cLight::Apply(ZuRavave& engine) const {
    auto& dynamic = engine.DynamicLights();
    dynamic.clear();
    for (const auto& record : lights) {
        // The index is the list size before this light is pushed, so the lights get device indices
        // 0, 1, 2 in file order, matching their positions in the dynamic list.
        auto light = std::make_shared<DkLightDynamic>(engine.GetDevice(), record->name,
                                                      uint32_t(dynamic.size()), record->IsPoint());
        light->SetDiffuse(record->red, record->green, record->blue, 1.0f);
        if (record->IsPoint()) {
            light->SetPosition(record->vector.x, record->vector.y, record->vector.z);
            light->SetAttenuation(1, 0, 1);  // the range stays 0
        } else {
            // SetRange(1024) also sets the attenuation to (0, 255 / 1024 ≈ 0.249, 0).
            light->SetRange(1024);
            light->SetDirection(record->vector.x, record->vector.y, record->vector.z);
        }
        dynamic.push_back(std::move(light));
    }
    engine.SetAmbient(ambientRed, ambientGreen, ambientBlue);
}

// --- DkLightDynamic ---

DkLightDynamic::DkLightDynamic(gfx::Device* device, std::string name, uint32_t index, bool point)
    : device_(device), name_(std::move(name)), index_(index) {
    light_.type = point ? gfx::LIGHT_POINT : gfx::LIGHT_DIRECTIONAL;
    light_.diffuse = {1, 1, 1, 1};
    light_.direction = {0, 0, 1};
    if (point) light_.attenuation1 = 1;
    // changed_ starts false, so ApplyChanged does not send this description again until a setter
    // runs.
    if (device_) device_->SetLight(index_, light_);
}

bool DkLightDynamic::ApplyChanged() {
    // Without a device changed_ stays true, so the description is still pending if a device check
    // later passes.
    if (!changed_ || !device_) return false;
    device_->SetLight(index_, light_);
    changed_ = false;
    return true;
}

void DkLightDynamic::SetDiffuse(float r, float g, float b, float a) {
    light_.diffuse = {r, g, b, a};
    changed_ = true;
}
void DkLightDynamic::SetSpecular(float r, float g, float b, float a) {
    light_.specular = {r, g, b, a};
    changed_ = true;
}
void DkLightDynamic::SetAmbient(float r, float g, float b, float a) {
    light_.ambient = {r, g, b, a};
    changed_ = true;
}
void DkLightDynamic::SetPosition(float x, float y, float z) {
    light_.position = {x, y, z};
    changed_ = true;
}
void DkLightDynamic::SetDirection(float x, float y, float z) {
    light_.direction = {x, y, z};
    changed_ = true;
}
void DkLightDynamic::SetAttenuation(float a0, float a1, float a2) {
    light_.attenuation0 = a0;
    light_.attenuation1 = a1;
    light_.attenuation2 = a2;
    changed_ = true;
}
void DkLightDynamic::SetConeAngles(float inner, float outer) {
    light_.theta = inner;
    light_.phi = outer;
    changed_ = true;
}
void DkLightDynamic::SetRange(float range) {
    light_.range = range;
    // A range of 0 gives attenuation (0, 0, 0) instead of dividing by zero.
    SetAttenuation(0, range != 0 ? 255.0f / range : 0.0f, 0);
}

float DkLightDynamic::DistanceSquared(const math::Vec3& p) const {
    // The result is not square-rooted: a light at (1, 2, 2) and the point (0, 0, 0) give 9.
    if (light_.type == gfx::LIGHT_DIRECTIONAL) return 0;
    const float dx = light_.position.x - p.x, dy = light_.position.y - p.y, dz = light_.position.z - p.z;
    return dx * dx + dy * dy + dz * dz;
}
