/*
 * Reads one MSH stream: a header with the magic and flags, then a length-prefixed X data block
 * parsed into an X scene. A static stream yields one part built from the scene's last mesh and
 * reads nothing more. An animated stream yields the whole frame hierarchy, then reads the
 * animation chunk from the same reader.
 */
#include "3d/mesh/msh_stream.h"

#include <algorithm>
#include <functional>

#include "anim/anm_reader.h"

namespace kav::mesh {

bool ReadMshHeader(Reader& read, uint32_t& flags) {
    char magic[3];
    if (!ReadExact(read, magic, 3) || magic[0] != 'M' || magic[1] != 'S' || magic[2] != 'H') return false;
    return ReadU32(read, flags);
}

bool ReadMshXData(Reader& read, std::string& data, std::string& error) {
    uint32_t length = 0;
    if (!ReadU32(read, length)) {
        error = "MSH stream cut short before the X data length";
        return false;
    }
    if (length > kMaxXDataBytes) {
        error = "MSH X data length " + std::to_string(length) + " is past the limit";
        return false;
    }
    data.clear();
    // Grows the buffer at most 1 MiB at a time as bytes arrive, so a 2.5 MiB length reads 1, 1 and
    // then 0.5 MiB, and a short stream fails before the full length has been allocated.
    constexpr uint32_t kPiece = 1u << 20;
    while (data.size() < length) {
        const uint32_t n = std::min<uint32_t>(kPiece, length - uint32_t(data.size()));
        const size_t at = data.size();
        data.resize(at + n);
        if (!ReadExact(read, data.data() + at, int32_t(n))) {
            error = "MSH stream cut short in the X data";
            return false;
        }
    }
    return true;
}

std::unique_ptr<MeshPart> BuildStaticMesh(const x::XScene& scene, std::string& error) {
    // Each mesh of the data replaces the one before: the object keeps the last.
    if (!scene.lastMesh) return nullptr;
    const x::XMesh* last = &*scene.lastMesh;
    auto part = std::make_unique<MeshPart>();
    part->name = last->name;
    if (!BuildGeometry(*last, part->geometry, error)) return nullptr;
    part->materials = BuildMaterials(*last);
    for (AttributeRange& r : part->geometry.attributes)
        if (r.attribute >= part->materials.size()) r.attribute = uint32_t(part->materials.size() - 1);
    return part;
}

bool ParseMshStream(Reader& read, MshContents& out, const std::vector<AnimSoundPtr>* sounds, std::string& error) {
    if (!ReadMshHeader(read, out.flags)) {
        error = "LoadMesh MSH not found";
        return false;
    }
    if (!ReadMshXData(read, out.xdata, error)) return false;
    x::XScene scene;
    if (!x::LoadXScene(out.xdata, scene, error)) return false;
    if (!(out.flags & kMshAnimated)) {
        std::string meshError;
        out.staticMesh = BuildStaticMesh(scene, meshError);
        // Only a null part with a message fails; null with no message is an empty static mesh.
        if (!out.staticMesh && !meshError.empty()) {
            error = meshError;
            return false;
        }
        return true;
    }
    out.root = BuildMeshRoot(scene, error);
    if (!out.root) return false;
    // Reads directly after the X data; a negative count means the chunk could not be read.
    out.animationCount = ReadAnimationBlock(read, out.animations, sounds);
    if (out.animationCount < 0) {
        error = "MSH animation chunk unreadable";
        return false;
    }
    return true;
}

}  // namespace kav::mesh
