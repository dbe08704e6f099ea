// ReadXFile and the typed scene view over damaged X data (text, binary, compressed); every
// index of the triangulated view must lie inside its mesh.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "3d/xfile/x_scene.h"

namespace {

void CheckFrame(const kav::x::XFrame& f) {
    for (const kav::x::XMesh& m : f.meshes)
        for (const kav::x::XTriangle& t : m.Triangles())
            for (uint32_t v : t.v)
                if (v >= m.positions.size()) std::abort();
    for (const kav::x::XFrame& c : f.children) CheckFrame(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::x::XFile file;
    std::string error;
    if (!kav::x::ReadXFile(std::string_view(reinterpret_cast<const char*>(data), size), file, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    kav::x::XScene scene;
    if (!kav::x::BuildXScene(file, scene, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const kav::x::XFrame& f : scene.frames) CheckFrame(f);
    for (const kav::x::XMesh& m : scene.meshes)
        for (const kav::x::XTriangle& t : m.Triangles())
            for (uint32_t v : t.v)
                if (v >= m.positions.size()) std::abort();
    return 0;
}
