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
    // Puts the light on the device (every frame: a light may send only what changed).
    virtual void Apply(gfx::Device* device) = 0;
    // Puts the whole light on the device again: after a reset the device has forgotten it.
    virtual void Restore(gfx::Device* device) { Apply(device); }
};

// Owners of device objects that must be dropped before a device reset and rebuilt after it
// (particle systems, window fonts).
class DeviceObjectClient {
public:
    virtual ~DeviceObjectClient() = default;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice(gfx::Device* device) = 0;
};
