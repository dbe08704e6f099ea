/*
 * Turns a flexible-vertex-format word into each element's byte offset in one vertex (position,
 * weights, normal, point size, diffuse, specular, texture sets, in that order) and the stride; no
 * position or more than eight sets leaves it invalid.
 */
#include "platform/gfx/fvf_layout.h"

#include "platform/gfx/gfx_types.h"

namespace gfx {

FvfLayout FvfLayout::From(uint32_t fvf) {
    FvfLayout l;
    uint32_t off = 0;
    const uint32_t pos = fvf & FVF_POSITION_MASK;
    if (pos == 0) return l;  // no position: nothing can be drawn
    l.rhw = pos == FVF_XYZRHW;
    off = l.rhw ? 16 : 12;
    if (pos >= FVF_XYZB1) {
        // Position codes step by 2 above XYZRHW, so XYZB1 gives 1 beta and XYZB5 gives 5; with
        // XYZB3 the next element starts at 12 + 12 = 24.
        const uint32_t betas = (pos - FVF_XYZRHW) / 2;
        l.weightsOffset = 12;
        l.weights = betas - ((fvf & FVF_LASTBETA_UBYTE4) ? 1u : 0u);
        off = 12 + 4 * betas;
    }
    if (fvf & FVF_NORMAL) { l.normalOffset = int(off); off += 12; }
    if (fvf & FVF_PSIZE) { l.psizeOffset = int(off); off += 4; }
    if (fvf & FVF_DIFFUSE) { l.diffuseOffset = int(off); off += 4; }
    if (fvf & FVF_SPECULAR) { l.specularOffset = int(off); off += 4; }
    l.texSets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (l.texSets > 8) return l;
    for (uint32_t i = 0; i < l.texSets; ++i) {
        static constexpr uint32_t kFloats[4] = {2, 3, 4, 1};
        l.texOffset[i] = off;
        l.texSize[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        off += 4 * l.texSize[i];
    }
    l.stride = off;
    l.valid = true;
    return l;
}

}  // namespace gfx
