/*
 * Builds a location view's camera from a CAM record, then turns it into the frame's render
 * transforms and into mouse rays. CreateFromCAM reads and checks all the data before it constructs
 * anything, and the constructor works out the eye position from the inverse view. Projection
 * combines the field of view, the viewport's aspect and the offset stored by SetRenderOffset.
 * SetTransforms and Ray both use Projection, so the rays are cast through the same picture that
 * was rendered.
 */
#include "location/camera.h"

#include <cmath>

#include "frame/diagnostics.h"
#include "platform/gfx/gfx_device.h"

namespace kav {

namespace {
// π/180: the stored degrees become the radians that MatrixPerspectiveFovRH takes.
constexpr float kDegreesToRadians = 0.017453292f;
}

DkCamera::DkCamera(const math::Matrix& view, float fovDegrees) : view_(view), fov_(fovDegrees) {
    math::Matrix inverse;
    // Without an inverse the position keeps its default, and CreateFromCAM refuses such matrices
    // before it constructs one.
    if (math::MatrixInverse(view_, &inverse)) position_ = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]};
}

std::shared_ptr<DkCamera> DkCamera::CreateFromCAM(Reader& read) {
    if (!ReadTag(read, "CAM")) {
        ErrorMessage("DkCamera::CreateFromCAM: Cannot find CAM header");
        return nullptr;
    }
    math::Matrix view;
    float fov = 0;
    bool ok = true;
    for (auto& row : view.m)
        for (float& v : row) ok = ok && ReadF32(read, v);
    if (!ok || !ReadF32(read, fov)) {
        ErrorMessage("DkCamera::CreateFromCAM: Incomplete camera");
        return nullptr;
    }
    // A field of view outside (0, 180) degrees has no projection, and a view matrix without
    // an inverse no eye to cast rays from.
    if (!(fov > 0 && fov < 180)) {
        ErrorMessage("DkCamera::CreateFromCAM: Invalid field of view %f", double(fov));
        return nullptr;
    }
    math::Matrix inverse;
    bool finite = true;
    for (auto& row : view.m)
        for (float v : row) finite = finite && std::isfinite(v);
    if (!finite || !math::MatrixInverse(view, &inverse)) {
        ErrorMessage("DkCamera::CreateFromCAM: Invalid view matrix");
        return nullptr;
    }
    return std::make_shared<DkCamera>(view, fov);
}

math::Matrix DkCamera::Projection(const math::Viewport& viewport) const {
    const float width = float(viewport.width), height = float(viewport.height);
    // An empty viewport falls back to aspect 1 instead of dividing by zero.
    const float aspect = height > 0 ? width / height : 1.0f;
    const math::Matrix projection =
        math::MatrixPerspectiveFovRH(fov_ * kDegreesToRadians, aspect, kNear, kFar);
    // The pixel offset becomes clip units, where 2 units span the whole width: an offset of 10 on
    // an 800-pixel-wide viewport gives 0.025.
    const float dx = width > 0 ? 2 * offset_.x / width : 0.0f;
    const float dy = height > 0 ? 2 * offset_.y / height : 0.0f;
    return projection * math::MatrixTranslation(dx, dy, 0);
}

bool DkCamera::Ray(float sx, float sy, const math::Viewport& viewport, math::Vec3& origin,
                   math::Vec3& dir) const {
    math::Vec3 point;
    // Unprojecting at the viewport's minimum depth, with an identity world matrix, gives the world
    // point on the near plane under the cursor.
    if (!math::Vec3Unproject({sx, sy, viewport.minZ}, viewport, Projection(viewport), view_,
                             math::Matrix::Identity(), &point))
        return false;
    // The ray starts at the stored eye, not at the unprojected point.
    origin = position_;
    dir = math::Normalize(point - origin);
    return true;
}

void DkCamera::SetTransforms(gfx::Device* device) {
    math::Viewport viewport;
    device->GetViewport(&viewport);
    device->SetTransform(gfx::TS_VIEW, view_);
    device->SetTransform(gfx::TS_PROJECTION, Projection(viewport));
}

}  // namespace kav
