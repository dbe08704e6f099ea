// Projection of points to the screen through a viewport and back.
#pragma once
#include <cstdint>

#include "math/matrix.h"

namespace math {

// A rectangle of the render target in pixels (y down) and the depth range it maps to.
struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

// v * world * view * proj divided by w, then to pixels: (x, y) from the viewport's top-left corner,
// z in minZ..maxZ. No half-pixel offsets.
Vec3 Vec3Project(const Vec3& v, const Viewport& vp, const Matrix& proj, const Matrix& view,
                 const Matrix& world);
// The inverse of Vec3Project. False (out untouched) when world * view * proj is singular or the
// viewport is empty.
bool Vec3Unproject(const Vec3& screen, const Viewport& vp, const Matrix& proj, const Matrix& view,
                   const Matrix& world, Vec3* out);

}  // namespace math
