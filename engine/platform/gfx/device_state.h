// The device's state tables (render states, stage states, transforms, lights, material,
// viewport) with their initial values. Pure data: the GL side reads it when drawing.
#pragma once
#include <array>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

inline constexpr uint32_t kStages = 8;
inline constexpr uint32_t kTransformCount = 512;  // 0..255 fixed slots, 256..511 world matrices

class DeviceState {
public:
    // Back to the initial values of a freshly created device.
    void SetDefaults(bool autoDepthStencil, float maxPointSize, uint32_t width, uint32_t height);

    static bool ValidTransform(uint32_t t) {
        return t == TS_VIEW || t == TS_PROJECTION || (t >= TS_TEXTURE0 && t < TS_TEXTURE0 + 8) ||
               (t >= TS_WORLD && t < kTransformCount);
    }
    // Light at index, created with the documented defaults when it never was set.
    Light& LightAt(uint32_t index);

    std::array<uint32_t, RS_COUNT> rs{};
    std::array<std::array<uint32_t, TSS_COUNT>, kStages> tss{};
    std::array<Matrix, kTransformCount> transforms;
    std::vector<Light> lights;
    std::vector<uint8_t> lightEnabled;
    Material material;
    Viewport viewport;
};

}  // namespace gfx
