// Floors (FLO) and cameras (CAM) over damaged data: the first byte picks the format. A floor
// that loads answers heights, normals, conversions and rays; a camera casts rays.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "location/camera.h"
#include "location/floor.h"

namespace {

// Maps a byte to byte/8 - 8, from -8 up to 23.875 (64 gives 0); past the end of the input it gives
// 0.5.
float Coord(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] / 8.0f - 8.0f : 0.5f;
}

void ExerciseFloor(const kav::DkFloor& floor, const uint8_t* data, size_t size) {
    // Four probes of six bytes each, position then direction, so the first 24 bytes drive them.
    for (size_t i = 0; i < 4; ++i) {
        const math::Vec3 p{Coord(data, size, 6 * i), Coord(data, size, 6 * i + 1),
                           Coord(data, size, 6 * i + 2)};
        const math::Vec3 dir = math::Normalize(math::Vec3{
            Coord(data, size, 6 * i + 3), Coord(data, size, 6 * i + 4), Coord(data, size, 6 * i + 5)});
        float y;
        // Gives -1 on the first probe and 0 to 2 after, so the overloads that take a triangle see
        // a negative index as well as small ones.
        int triangle = int(i) - 1;
        floor.Height(p.x, p.z, y);
        floor.Height(p.x, p.z, y, triangle);
        floor.HeightNear(p.x, p.z, p.y, y);
        floor.Normal(p);
        const math::Vec2 c = floor.WorldToCMap(p);
        // Any point, even far off the floor, must map into the unit square; the negated test also
        // aborts on NaN.
        if (!(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1)) std::abort();
        floor.CMapToWorldNoHeight(c.x, c.y);
        math::Vec3 hit;
        floor.RayHitMesh(p, dir, hit, &triangle);
        floor.RayHitBox(p, dir);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    kav::Reader read =
        kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // The selector byte is skipped for the file, and the same remaining bytes also supply the
    // probe coordinates.
    if (data[0] % 2 == 0) {
        if (auto floor = kav::DkFloor::CreateFromFLO(read)) ExerciseFloor(*floor, data + 1, size - 1);
    } else if (auto camera = kav::DkCamera::CreateFromCAM(read)) {
        const math::Viewport viewport{0, 0, 1024, 768, 0, 1};
        math::Vec3 origin, dir;
        // Up to four rays from byte pairs that include the selector byte, at screen x up to 1020
        // and y up to 765.
        for (size_t i = 0; i + 1 < size && i < 8; i += 2)
            camera->Ray(data[i] * 4.0f, data[i + 1] * 3.0f, viewport, origin, dir);
        camera->Projection(viewport);
    }
    return 0;
}
