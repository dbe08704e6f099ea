// Where each element of a flexible-vertex-format vertex sits, for binding GL attributes.
#pragma once
#include <cstdint>

namespace gfx {

struct FvfLayout {
    uint32_t stride = 0;
    bool valid = false;
    bool rhw = false;           // pre-transformed XYZRHW position
    uint32_t weights = 0;       // blend weights after the position (XYZBn: n, minus a UBYTE4 last beta)
    uint32_t weightsOffset = 0;
    int normalOffset = -1, psizeOffset = -1, diffuseOffset = -1, specularOffset = -1;
    uint32_t texSets = 0;
    uint32_t texOffset[8] = {};
    uint32_t texSize[8] = {};   // floats per set

    static FvfLayout From(uint32_t fvf);
};

}  // namespace gfx
