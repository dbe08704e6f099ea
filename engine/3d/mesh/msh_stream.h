// The MSH stream of object and character files: "MSH", flags (bit 0: animated), the length of
// the X data and the X data, then for animated meshes the ANM chunk of its animations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "3d/mesh/mesh_data.h"
#include "anim/animation_table.h"
#include "resources/reader.h"

namespace kav::mesh {

inline constexpr uint32_t kMshAnimated = 1;
// X data larger than this is refused before it is read.
inline constexpr uint32_t kMaxXDataBytes = 256u << 20;

// "MSH" and the flags; false when the magic differs or the stream is cut short.
bool ReadMshHeader(Reader& read, uint32_t& flags);
// The length and the X data; false with a message when the length is past the limit or the
// stream ends first. Reads in pieces, so a lying length costs no more than the data present.
bool ReadMshXData(Reader& read, std::string& data, std::string& error);

// Everything the file half makes of one MSH stream: for animated meshes the hierarchy and the
// animation table, for static ones the last mesh of the data.
struct MshContents {
    uint32_t flags = 0;
    std::string xdata;
    std::unique_ptr<MeshRoot> root;           // animated
    std::unique_ptr<MeshPart> staticMesh;     // static (null when the data has no mesh)
    AnimationTable animations;
    int32_t animationCount = 0;
};
// Reads and builds a whole stream; false with a message on any failure.
bool ParseMshStream(Reader& read, MshContents& out, const std::vector<AnimSoundPtr>* sounds, std::string& error);

// The last mesh of the scene in depth-first order (top level and inside frames), built as a
// rigid part; null when there is none.
std::unique_ptr<MeshPart> BuildStaticMesh(const x::XScene& scene, std::string& error);

}  // namespace kav::mesh
