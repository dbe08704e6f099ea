// The location archive's own entries; the first byte picks viewnames (0), objects (1),
// parameters (2) or activeareas (3). Every locator must hold one point per floor.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "location/location_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Empty input has no selector byte.
    if (size == 0) return 0;
    kav::Reader read = kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::string error;
    // Only the selector modulo 4 matters, so 4 picks viewnames again.
    switch (data[0] % 4) {
        case 0: {
            kav::ViewNames names;
            kav::ReadViewNames(read, "fuzz.loc", names, error);
            // Indices and light groups must keep equal lengths even when the read fails; the
            // result itself is ignored.
            if (names.indices.size() != names.lightGroups.size()) std::abort();
            break;
        }
        case 1: {
            std::vector<LocationObjectRecord> objects;
            // Objects only have to be read without a crash; nothing is checked.
            kav::ReadLocationObjects(read, objects, error);
            break;
        }
        case 2: {
            kav::LocationParameters p;
            kav::ReadParameters(read, p, error);
            for (const kav::Locator& l : p.locators)
                if (l.points.size() != p.floorCount) std::abort();
            break;
        }
        default: {
            std::map<std::string, std::shared_ptr<kav::DkMap>> areas;
            kav::ReadActiveAreas(read, areas, error);
            // Every area entry added must carry a map.
            for (const auto& [name, map] : areas)
                if (!map) std::abort();
        }
    }
    return 0;
}
