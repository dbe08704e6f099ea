// What the render core needs of a camera and a light; the location code provides them.
#pragma once
#include "platform/gfx/gfx_device.h"

class DkCamera {
public:
    virtual ~DkCamera() = default;
    // Sets the view and projection transforms of the frame.
    virtual void SetTransforms(gfx::Device* device) = 0;
    // Shifts the projection by a render offset in pixels.
    virtual void SetRenderOffset(float x, float y) = 0;
};

class DkLight {
public:
    virtual ~DkLight() = default;
    virtual void Apply(gfx::Device* device) = 0;
};

// Owners of device objects that must be dropped before a device reset and rebuilt after it
// (particle systems, window fonts).
class DeviceObjectClient {
public:
    virtual ~DeviceObjectClient() = default;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice(gfx::Device* device) = 0;
};
