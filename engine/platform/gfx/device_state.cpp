/*
 * Resets every state table a device keeps to its starting values and grows the light tables on
 * demand. Render and stage states are raw uint32 words, so float-valued states are stored through
 * FloatBits. SetDefaults zero-fills each table before setting the named entries, so any state it
 * does not mention starts at 0.
 */
#include "platform/gfx/device_state.h"

namespace gfx {
namespace {

// Render-state numbers without a name in gfx_types.h, set so Get* returns the classic values.
enum : uint32_t {
    // These numbers index rs directly, and std::array does no bounds check, so each one must stay
    // below RS_COUNT.
    RS_LASTPIXEL = 16, RS_ZVISIBLE = 30, RS_FOGCOLOR = 34, RS_FOGTABLEMODE = 35, RS_FOGSTART = 36,
    RS_FOGEND = 37, RS_FOGDENSITY = 38, RS_EDGEANTIALIAS = 40, RS_RANGEFOGENABLE = 48,
    RS_WRAP0 = 128, RS_CLIPPING = 136, RS_FOGVERTEXMODE = 140, RS_CLIPPLANEENABLE = 152,
    RS_SOFTWAREVERTEXPROCESSING = 153, RS_PATCHEDGESTYLE = 163, RS_PATCHSEGMENTS = 164,
    RS_DEBUGMONITORTOKEN = 165, RS_TWEENFACTOR = 170, RS_POSITIONORDER = 172, RS_NORMALORDER = 173,
};
// Same rule for the stage tables: each index must stay below TSS_COUNT.
enum : uint32_t {
    TSS_BORDERCOLOR = 15, TSS_MIPMAPLODBIAS = 19, TSS_MAXMIPLEVEL = 20, TSS_MAXANISOTROPY = 21,
    TSS_TEXTURETRANSFORMFLAGS = 24, TSS_ADDRESSW = 25, TSS_COLORARG0 = 26, TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
};

}  // namespace

void DeviceState::SetDefaults(bool autoDepthStencil, float maxPointSize, uint32_t width,
                              uint32_t height) {
    // Clearing first means states not listed below, such as fog colour, alpha reference and the
    // wrap states, start at 0.
    rs.fill(0);
    // Depth testing starts on only when the device was created with an automatic depth-stencil
    // buffer.
    rs[RS_ZENABLE] = autoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    // Float states hold bit patterns, so 1.0 is stored as FloatBits(1.0f), not as the integer 1.
    rs[RS_FOGSTART] = FloatBits(0.0f);
    rs[RS_FOGEND] = FloatBits(1.0f);
    rs[RS_FOGDENSITY] = FloatBits(1.0f);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
    rs[RS_POINTSIZE] = FloatBits(1.0f);
    rs[RS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[RS_POINTSCALE_A] = FloatBits(1.0f);
    rs[RS_POINTSCALE_B] = FloatBits(0.0f);
    rs[RS_POINTSCALE_C] = FloatBits(0.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[RS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs[RS_DEBUGMONITORTOKEN] = 0xBAADCAFEu;
    // The upper point-size limit comes from the caller, while the lower limit stays at 1.0.
    rs[RS_POINTSIZE_MAX] = FloatBits(maxPointSize);
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_POSITIONORDER] = 1;
    rs[RS_NORMALORDER] = 1;

    // Only stage 0 is active at first: it modulates texture colour by the current colour and
    // passes texture alpha. Every later stage starts disabled. Each stage reads the texture
    // coordinate set equal to its own index.
    for (uint32_t s = 0; s < kStages; ++s) {
        auto& t = tss[s];
        t.fill(0);
        t[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        t[TSS_COLORARG1] = TA_TEXTURE;
        t[TSS_COLORARG2] = TA_CURRENT;
        t[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        t[TSS_ALPHAARG1] = TA_TEXTURE;
        t[TSS_ALPHAARG2] = TA_CURRENT;
        t[TSS_TEXCOORDINDEX] = s;
        t[TSS_ADDRESSU] = t[TSS_ADDRESSV] = t[TSS_ADDRESSW] = TADDRESS_WRAP;
        t[TSS_MAGFILTER] = t[TSS_MINFILTER] = TEXF_POINT;
        t[TSS_MIPFILTER] = TEXF_NONE;
        t[TSS_MAXANISOTROPY] = 1;
        t[TSS_COLORARG0] = t[TSS_ALPHAARG0] = t[TSS_RESULTARG] = TA_CURRENT;
    }

    // All 512 transform slots become identity, including the unused fixed slots. Lights are
    // dropped entirely, and LightAt recreates them lazily.
    transforms.fill(Matrix::Identity());
    lights.clear();
    lightEnabled.clear();
    material = Material{};
    viewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
}

// An index past the end grows both vectors together, so lightEnabled always matches lights in
// length and new lights start disabled. For example, LightAt(3) on an empty list makes 4 lights,
// all off. A later call with a larger index can reallocate the vector and invalidate references
// returned earlier.
Light& DeviceState::LightAt(uint32_t index) {
    if (index >= lights.size()) {
        lights.resize(index + 1);  // Light{} holds the documented defaults
        lightEnabled.resize(index + 1, 0);
    }
    return lights[index];
}

}  // namespace gfx
