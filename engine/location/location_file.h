// The entries of a location archive that are neither maps nor floors nor views: view names
// with their light groups, the objects, the parameters (floor count, locators, light groups)
// and the active areas. Each reader fills its results and returns false with the text of the
// pending error in `error`; what was read before a failure stays.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "location/item.h"
#include "location/light.h"
#include "location/location_maps.h"
#include "math/vector.h"
#include "resources/reader.h"

namespace kav {

struct ViewNames {
    std::map<std::string, int32_t> indices;      // view name -> view number
    std::map<std::string, uint16_t> lightGroups;  // view name -> light group
};
// "viewnames": i32 count, per view a string name and a u16 light group. `path` names the file
// in the message.
bool ReadViewNames(Reader& read, const std::string& path, ViewNames& names, std::string& error);

// "objects": i32 count, per object "ITM", a string name, viewpoint x, y, view direction x, y.
// A record without its tag or cut short: "Cannot load object #%02d".
bool ReadLocationObjects(Reader& read, std::vector<LocationObjectRecord>& objects, std::string& error);

struct Locator {
    std::string name;
    std::vector<math::Vec2> points;  // one per floor
};
struct LocationParameters {
    uint16_t floorCount = 0;
    std::vector<Locator> locators;
    std::vector<std::shared_ptr<cLight>> lightGroups;
};
// "parameters": u16 floor count, i32 locator count, per locator "L2D", a string name and a
// point per floor; i32 light-group count, per group its lights and ambient colour.
bool ReadParameters(Reader& read, LocationParameters& parameters, std::string& error);

// "activeareas": "ACT", u16 count, per area a string name and a COL map (a later duplicate
// replaces the earlier one).
bool ReadActiveAreas(Reader& read, std::map<std::string, std::shared_ptr<DkMap>>& areas, std::string& error);

// Names joined by ", ", or `none` when there are none.
std::string JoinNames(const std::vector<std::string>& names, const char* none);

}  // namespace kav
