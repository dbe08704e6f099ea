/*
 * Parses the location archive's side entries (view names, objects, parameters and active areas)
 * from a Reader into the caller's containers. Each reader takes its fields strictly in file order,
 * so the Reader must sit at the entry's start. On failure it stops at the first bad field, sets
 * `error` and returns false, and anything it appended before that stays in place. Strings share
 * one layout, a u16 length followed by that many bytes, which the local ReadString handles.
 */
#include "location/location_file.h"

#include <cstdio>

namespace kav {
namespace {

// A zero length yields an empty string without touching the Reader; otherwise the buffer is sized
// first and then filled by one exact read.
bool ReadString(Reader& read, std::string& value) {
    uint16_t length = 0;
    if (!ReadU16(read, length)) return false;
    value.assign(length, '\0');
    return length == 0 || ReadExact(read, value.data(), length);
}

// Formats one integer into a 128-byte buffer; snprintf cuts longer output short rather than
// writing past the buffer.
std::string Numbered(const char* format, int number) {
    char text[128];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

bool ReadViewNames(Reader& read, const std::string& path, ViewNames& names, std::string& error) {
    int32_t count = 0;
    bool ok = ReadI32(read, count);
    // Records are read as they come, so a count past the entry ends at the entry.
    for (int32_t i = 0; ok && i < count; ++i) {
        std::string name;
        uint16_t group = 0;
        ok = ReadString(read, name) && ReadU16(read, group);
        if (ok) {
            // A repeated name keeps the number and light group of its last occurrence: names a, b,
            // a give a the index 2.
            names.indices[name] = i;
            names.lightGroups[name] = group;
        }
    }
    if (!ok) error = "Cannot load view names from file " + path;
    return ok;
}

bool ReadLocationObjects(Reader& read, std::vector<LocationObjectRecord>& objects, std::string& error) {
    int32_t count = 0;
    if (!ReadI32(read, count)) {
        // A missing count is reported as object #00, the same text as a failure on the first
        // record.
        error = Numbered("Cannot load object #%02d", 0);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        LocationObjectRecord record;
        bool ok = ReadTag(read, "ITM") && ReadString(read, record.name);
        if (ok) {
            FieldReader f(read);
            record.viewpointX = f.F32();
            record.viewpointY = f.F32();
            record.viewDirectionX = f.F32();
            record.viewDirectionY = f.F32();
            ok = f.Ok();
        }
        if (!ok) {
            error = Numbered("Cannot load object #%02d", i);
            return false;
        }
        // Only a record whose tag, name and four coordinates were all read is appended.
        objects.push_back(std::move(record));
    }
    return true;
}

bool ReadParameters(Reader& read, LocationParameters& p, std::string& error) {
    const std::string cutShort = "Cannot read parameters: the entry is cut short";
    int32_t locatorCount = 0;
    if (!ReadU16(read, p.floorCount) || !ReadI32(read, locatorCount)) {
        error = cutShort;
        return false;
    }
    for (int32_t i = 0; i < locatorCount; ++i) {
        if (!ReadTag(read, "L2D")) {
            error = "Cannot find 'L2D' header";
            return false;
        }
        Locator locator;
        if (!ReadString(read, locator.name)) {
            error = cutShort;
            return false;
        }
        FieldReader f(read);
        // Each locator gets exactly floorCount points, x then y, because a braced initialiser
        // evaluates left to right. The loop stops as soon as a read fails.
        for (uint16_t floor = 0; f.Ok() && floor < p.floorCount; ++floor) locator.points.push_back({f.F32(), f.F32()});
        if (!f.Ok()) {
            error = cutShort;
            return false;
        }
        p.locators.push_back(std::move(locator));
    }
    int32_t groupCount = 0;
    if (!ReadI32(read, groupCount)) {
        error = cutShort;
        return false;
    }
    for (int32_t i = 0; i < groupCount; ++i) {
        auto group = std::make_shared<cLight>();
        const LightReadResult r = cLight::Read(read, *group);
        if (r != LightReadResult::Ok) {
            // A missing 'LIG' tag and a short read get different messages.
            error = r == LightReadResult::NoTag ? "Cannot find 'LIG' header" : cutShort;
            return false;
        }
        p.lightGroups.push_back(std::move(group));
    }
    return true;
}

bool ReadActiveAreas(Reader& read, std::map<std::string, std::shared_ptr<DkMap>>& areas, std::string& error) {
    if (!ReadTag(read, "ACT")) {
        error = "Cannot find 'ACT' header for activeareas";
        return false;
    }
    uint16_t count = 0;
    if (!ReadU16(read, count)) {
        error = Numbered("Cannot create active area %d", 0);
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        std::string name;
        std::shared_ptr<DkMap> map;
        // A failed name read leaves map null, so it is reported like a map that could not be
        // built.
        if (ReadString(read, name)) map = DkMap::CreateFromCOL(read);
        if (!map) {
            error = Numbered("Cannot create active area %d", i);
            return false;
        }
        areas[name] = std::move(map);
    }
    return true;
}

std::string JoinNames(const std::vector<std::string>& names, const char* none) {
    std::string joined;
    // Example: {"a", "b"} gives "a, b". An empty name adds nothing while the text is still empty,
    // so {"", "b"} gives "b".
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    return joined.empty() ? none : joined;
}

}  // namespace kav
