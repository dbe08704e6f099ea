// The camera of one view of a location: the view matrix and field of view of the rendered
// picture, with the screen offset the render engine forwards. It is the render core's camera
// (render/camera.h) and casts the mouse rays of the coordinate conversions.
#pragma once
#include <memory>

#include "math/matrix.h"
#include "math/project.h"
#include "render/camera.h"
#include "resources/reader.h"

namespace kav {

class DkCamera final : public ::DkCamera {
public:
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 5000.0f;

    // `view` must be invertible and `fovDegrees` in (0, 180); CreateFromCAM checks both.
    DkCamera(const math::Matrix& view, float fovDegrees);

    // "CAM", 16 f32 (the view matrix, rows in order), f32 vertical field of view in degrees.
    // Failures are written to the error channel and give an empty result.
    static std::shared_ptr<DkCamera> CreateFromCAM(Reader& read);

    const math::Matrix& View() const { return view_; }
    float FieldOfView() const { return fov_; }
    math::Vec2 Offset() const { return offset_; }
    // The eye: the translation row of the inverse view matrix.
    const math::Vec3& Position() const { return position_; }

    // Right-handed perspective (near 1, far 5000, aspect of the viewport), shifted by the
    // screen offset: times a translation of (2 offset.x / width, 2 offset.y / height, 0).
    math::Matrix Projection(const math::Viewport& viewport) const;
    // The ray through screen point (sx, sy): from the eye towards the point unprojected at
    // the viewport's minimum depth, normalised. False for an empty viewport.
    bool Ray(float sx, float sy, const math::Viewport& viewport, math::Vec3& origin,
             math::Vec3& dir) const;

    // The render core's camera: view and projection transforms of the frame (the projection
    // for the device's viewport), and the render offset.
    void SetTransforms(gfx::Device* device) override;
    void SetRenderOffset(float x, float y) override { offset_ = {x, y}; }

private:
    math::Matrix view_;
    float fov_;
    math::Vec2 offset_;
    math::Vec3 position_;
};

}  // namespace kav
