/*
 * Maps points between object space and viewport pixels through world * view * proj. Vec3Unproject
 * runs Vec3Project's steps backwards, using the inverse of the same product.
 */
#include "math/project.h"

namespace math {

Vec3 Vec3Project(const Vec3& v, const Viewport& vp, const Matrix& proj, const Matrix& view,
                 const Matrix& world) {
    const Vec3 p = TransformCoord(v, world * view * proj);
    // NDC x from -1 to 1 maps to vp.x through vp.x + width, and y is flipped because pixels grow
    // downward. With width 800 and vp.x 0, x = 0 lands at pixel 400.
    return {float(vp.x) + (1.0f + p.x) * float(vp.width) / 2.0f,
            float(vp.y) + (1.0f - p.y) * float(vp.height) / 2.0f,
            vp.minZ + p.z * (vp.maxZ - vp.minZ)};
}

bool Vec3Unproject(const Vec3& screen, const Viewport& vp, const Matrix& proj, const Matrix& view,
                   const Matrix& world, Vec3* out) {
    if (vp.width == 0 || vp.height == 0) return false;
    Matrix inv;
    if (!MatrixInverse(world * view * proj, &inv)) return false;
    const float depth = vp.maxZ - vp.minZ;
    // This undoes the pixel mapping of Vec3Project. A zero depth range maps every screen z to 0.
    const Vec3 n{2.0f * (screen.x - float(vp.x)) / float(vp.width) - 1.0f,
                 1.0f - 2.0f * (screen.y - float(vp.y)) / float(vp.height),
                 depth != 0.0f ? (screen.z - vp.minZ) / depth : 0.0f};
    *out = TransformCoord(n, inv);
    return true;
}

}  // namespace math
