// A whole location archive through cLocation's load sequence (no device, no sound: the
// views, which need the device, are fuzzed by fuzz_bkg and fuzz_obj), then the queries a
// script asks of every floor, a map swap and a second reading of the parameters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/services.h"
#include "fuzz_support.h"
#include "location/location.h"
#include "platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SetHeadlessBoxes(true);
    cLocation location(LocationServices{}, kav::fuzz::WriteInput(data, size, ".loc"));
    const int floors = location.GetNumFloors();
    if (floors < 0 || floors > 65535) std::abort();
    for (int f = 0; f < floors && f < 4; ++f) {
        location.SetCurrentFloor(unsigned(f));
        if (location.GetCurrentFloor() != f) std::abort();
        location.QueryCollisionMap({0.3f, 0.7f});
        location.QueryCameraViewMap({0.5f, 0.5f});
        location.QueryColorMap({0.5f, 0.5f});
        location.ComputeMinPath({0.1f, 0.1f}, {0.9f, 0.9f});
        location.ConvertCMapToWorld({0.5f, 0.5f});
        location.ConvertWorldToCMap({0, 0, 0});
        location.RecalculateTarget({0.5f, 0.5f});
    }
    location.GetLocators();
    location.QueryActiveAreas(0.9f, 0.5f, 0.1f, 0.5f);
    location.ChangeMap(kav::MapSlot::Collision, 0);
    location.RestoreParameters();
    location.SetView("hall");  // no device: only a missing name or entry can be reported
    kav::TakePendingError();
    return 0;
}
