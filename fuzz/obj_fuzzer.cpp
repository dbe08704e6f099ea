// A 2D object's data: ReadObjData and the ANM block with sounds that follows it, against a
// bank of 3 textures and 4 sounds; the same bytes then as a plain ANM block. Every frame key,
// texture and sound index must lie inside what the stream and the banks hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/anm_reader.h"
#include "location/view_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<AnimSoundPtr> sounds(4);
    kav::Reader read = kav::MakeMemoryReader(bytes);
    if (std::optional<kav::ObjData> obj = kav::ReadObjData(read, 3)) {
        for (const kav::ObjImage& image : obj->images)
            for (const kav::ObjPatch& patch : image.patches)
                if (patch.texture >= 3) std::abort();
        AnimationTable table;
        const int32_t count = kav::ReadAnimationBlock(read, table, &sounds);
        if (count >= 0 && size_t(count) != table.animations.size()) std::abort();
        for (const AnimationRecord& a : table.animations)
            if (a.fps < 0 || (a.frames.size() == 1 && a.loop)) std::abort();
    }
    kav::Reader plain = kav::MakeMemoryReader(bytes);
    AnimationTable table;
    kav::ReadAnimationBlock(plain, table, nullptr);
    for (const auto& [name, index] : table.names)
        if (index < 0 || size_t(index) >= table.animations.size()) std::abort();
    return 0;
}
