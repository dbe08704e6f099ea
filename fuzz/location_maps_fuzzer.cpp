// The location map readers over damaged data: the first byte picks COL, CLR or CVM. A COL
// map that loads also builds its path finder and answers a few paths, snaps and area walks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "location/location_maps.h"
#include "location/path_finding.h"
#include "platform/message_box.h"

namespace {

void ExerciseCollisionMap(std::shared_ptr<kav::DkMap> map, const uint8_t* data, size_t size) {
    kav::DkCollisionMap cmap(map);
    const std::string saved = cmap.Save();
    if (saved.size() != size_t(map->Width()) * map->Height()) std::abort();
    std::vector<kav::PathPoint> points;
    // Points from the input's bytes, in and around [0, 1].
    auto coord = [&](size_t i) { return i < size ? data[i] / 200.0f - 0.1f : 0.5f; };
    for (size_t i = 0; i < 4; ++i) {
        const kav::PathPoint a{coord(8 * i), coord(8 * i + 1)}, b{coord(8 * i + 2), coord(8 * i + 3)};
        const bool ok = cmap.Paths().ComputeMinPath(a, b, points);
        if (!ok && !points.empty()) std::abort();
        float x = a.x, y = a.y;
        cmap.Snap(x, y);
        kav::QueryActiveAreas(std::vector<kav::NamedArea>{{"area", map}}, a.x, a.y, b.x, b.y);
    }
    if (!cmap.Load(saved) || cmap.Save() != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    platform::SetHeadlessBoxes(true);
    kav::Reader read =
        kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    switch (data[0] % 3) {
        case 0:
            if (auto map = kav::DkMap::CreateFromCOL(read)) {
                if (!kav::ValidMapSize(map->Width(), map->Height())) std::abort();
                ExerciseCollisionMap(map, data + 1, size - 1);
            }
            break;
        case 1:
            if (auto map = kav::cColorMap::CreateFromCLR(read)) map->Query(0.5f, 2.0f);
            break;
        case 2:
            if (auto map = kav::cCameraViewMap::CreateFromCVM(read)) map->Query(-1.0f, 0.5f);
            break;
    }
    platform::TakeRecordedBoxes();  // the boxes of bad tags are recorded headless
    return 0;
}
