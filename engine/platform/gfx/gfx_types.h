// Value types and constants of the graphics device. The numbering follows the classic
// fixed-function device model the engine code is written against (render states, stage
// states, formats, vertex formats), so engine code and data keep their numeric values.
#pragma once
#include <cstdint>

#include "math/matrix.h"
#include "math/project.h"

namespace gfx {

using Color = uint32_t;  // A8R8G8B8 word: bytes B, G, R, A in memory
inline constexpr Color ColorARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Call results. Codes are the classic HRESULT values so logs stay comparable.
using Result = int32_t;
inline constexpr Result OK = 0;
inline constexpr Result ERR_DEVICELOST = int32_t(0x88760868u);
inline constexpr Result ERR_DEVICENOTRESET = int32_t(0x88760869u);
inline constexpr Result ERR_NOTAVAILABLE = int32_t(0x8876086Au);
inline constexpr Result ERR_INVALIDCALL = int32_t(0x8876086Cu);
inline constexpr Result ERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
inline constexpr Result ERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr Result ERR_FAIL = int32_t(0x80004005u);
inline constexpr bool Failed(Result r) { return r < 0; }
// The symbolic name of a result ("D3D_OK", "D3DERR_DEVICELOST", ...), as logs print it.
const char* ResultName(Result r);

enum Format : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20, FMT_A8R8G8B8 = 21, FMT_X8R8G8B8 = 22, FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24, FMT_A1R5G5B5 = 25, FMT_A4R4G4B4 = 26, FMT_R3G3B2 = 27, FMT_A8 = 28,
    FMT_A8R3G3B2 = 29, FMT_X4R4G4B4 = 30, FMT_L8 = 50, FMT_A8L8 = 51, FMT_A4L4 = 52,
    FMT_D16 = 80, FMT_D24S8 = 75, FMT_D15S1 = 73, FMT_D24X4S4 = 79, FMT_D24X8 = 77, FMT_D32 = 71,
    FMT_DXT1 = 0x31545844, FMT_DXT2 = 0x32545844, FMT_DXT3 = 0x33545844,
    FMT_DXT4 = 0x34545844, FMT_DXT5 = 0x35545844,
};
// Bytes per pixel of an uncompressed format (0 for block-compressed or unknown).
uint32_t FormatBytes(Format f);

enum RenderState : uint32_t {
    RS_ZENABLE = 7, RS_FILLMODE = 8, RS_SHADEMODE = 9, RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15, RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22, RS_ZFUNC = 23,
    RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_ZBIAS = 47, RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53, RS_STENCILZFAIL = 54, RS_STENCILPASS = 55, RS_STENCILFUNC = 56,
    RS_STENCILREF = 57, RS_STENCILMASK = 58, RS_STENCILWRITEMASK = 59, RS_TEXTUREFACTOR = 60,
    RS_LIGHTING = 137, RS_AMBIENT = 139, RS_COLORVERTEX = 141, RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143, RS_DIFFUSEMATERIALSOURCE = 145, RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147, RS_EMISSIVEMATERIALSOURCE = 148, RS_VERTEXBLEND = 151,
    RS_POINTSIZE = 154, RS_POINTSIZE_MIN = 155, RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157, RS_POINTSCALE_A = 158, RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160, RS_MULTISAMPLEANTIALIAS = 161, RS_MULTISAMPLEMASK = 162,
    RS_POINTSIZE_MAX = 166, RS_INDEXEDVERTEXBLENDENABLE = 167, RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_COUNT = 256,  // size of the state table
};

enum FillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum CullMode : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum CmpFunc : uint32_t {
    CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL,
    CMP_GREATEREQUAL, CMP_ALWAYS
};
enum Blend : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA,
    BLEND_INVSRCALPHA, BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR,
    BLEND_SRCALPHASAT, BLEND_BOTHSRCALPHA, BLEND_BOTHINVSRCALPHA
};
enum StencilOp : uint32_t {
    STENCILOP_KEEP = 1, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT,
    STENCILOP_DECRSAT, STENCILOP_INVERT, STENCILOP_INCR, STENCILOP_DECR
};
enum MaterialSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

enum TextureStageState : uint32_t {
    TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6, TSS_TEXCOORDINDEX = 11, TSS_ADDRESSU = 13, TSS_ADDRESSV = 14,
    TSS_MAGFILTER = 16, TSS_MINFILTER = 17, TSS_MIPFILTER = 18,
    TSS_COUNT = 32,
};
enum TextureOp : uint32_t {
    TOP_DISABLE = 1, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X,
    TOP_MODULATE4X, TOP_ADD, TOP_ADDSIGNED, TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDTEXTUREALPHA,
    TOP_BLENDFACTORALPHA
};
enum TextureArg : uint32_t {
    TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4,
    TA_COMPLEMENT = 0x10, TA_ALPHAREPLICATE = 0x20
};
enum TextureAddress : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR, TADDRESS_CLAMP, TADDRESS_BORDER };
enum TextureFilter : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2 };

enum BlendOp : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT, BLENDOP_REVSUBTRACT, BLENDOP_MIN, BLENDOP_MAX };
enum ShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum ColorWrite : uint32_t { COLORWRITE_RED = 1, COLORWRITE_GREEN = 2, COLORWRITE_BLUE = 4, COLORWRITE_ALPHA = 8 };

enum TransformState : uint32_t {
    TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16,
    TS_WORLD = 256, TS_WORLD1 = 257, TS_WORLD2 = 258, TS_WORLD3 = 259,
};
inline constexpr TransformState TS_WORLDMATRIX(uint32_t i) { return TransformState(256 + i); }

enum VertexBlend : uint32_t { VBF_DISABLE = 0, VBF_1WEIGHTS = 1, VBF_2WEIGHTS = 2, VBF_3WEIGHTS = 3 };

// Flexible vertex format bits.
enum : uint32_t {
    FVF_XYZ = 0x002, FVF_XYZRHW = 0x004, FVF_XYZB1 = 0x006, FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00A, FVF_XYZB4 = 0x00C, FVF_XYZB5 = 0x00E, FVF_POSITION_MASK = 0x00E,
    FVF_NORMAL = 0x010, FVF_PSIZE = 0x020, FVF_DIFFUSE = 0x040, FVF_SPECULAR = 0x080,
    FVF_TEX0 = 0x000, FVF_TEX1 = 0x100, FVF_TEX2 = 0x200, FVF_TEX3 = 0x300,
    FVF_TEXCOUNT_MASK = 0xF00, FVF_TEXCOUNT_SHIFT = 8,
    FVF_LASTBETA_UBYTE4 = 0x1000,
};
// Stride in bytes of a vertex of the given format.
uint32_t FvfStride(uint32_t fvf);
// Float-valued render states (point sizes) carry the float's bit pattern.
uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1, PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5, PT_TRIANGLEFAN = 6
};

enum ClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum LockFlags : uint32_t { LOCK_READONLY = 0x10, LOCK_NOOVERWRITE = 0x1000, LOCK_DISCARD = 0x2000 };
enum Usage : uint32_t { USAGE_RENDERTARGET = 1, USAGE_DEPTHSTENCIL = 2, USAGE_WRITEONLY = 8, USAGE_DYNAMIC = 0x200 };
enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };

enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

enum MultiSampleType : uint32_t { MULTISAMPLE_NONE = 0 };
enum SwapEffect : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

// Vectors and matrices are the engine's math types (row vectors, v' = v * M).
using math::Vec3;
using math::Vec4;
using math::Matrix;
struct ColorValue { float r = 0, g = 0, b = 0, a = 0; };

struct Light {
    uint32_t type = LIGHT_DIRECTIONAL;
    ColorValue diffuse{1, 1, 1, 0}, specular, ambient;
    Vec3 position, direction{0, 0, 1};
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

using math::Viewport;

struct Rect { int32_t left = 0, top = 0, right = 0, bottom = 0; };

struct DisplayMode {
    uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = FMT_X8R8G8B8;
};

// The game's image scaled to fit a surface with its aspect kept and centred: the surface's
// size and the image's rectangle in it (pixels, from the top-left corner).
struct PresentLayout {
    int surfaceWidth = 0, surfaceHeight = 0;
    int x = 0, y = 0, width = 0, height = 0;

    // A surface point (pixels, may be fractional) -> the image pixel under it, which lies
    // outside 0..image size-1 on the bars. False without a surface.
    bool SurfaceToImage(double sx, double sy, int imageWidth, int imageHeight, int* ix, int* iy) const;
};
PresentLayout LetterboxLayout(int imageWidth, int imageHeight, int surfaceWidth, int surfaceHeight);

struct PresentParameters {
    uint32_t backBufferWidth = 640, backBufferHeight = 480;
    Format backBufferFormat = FMT_R5G6B5;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = MULTISAMPLE_NONE;
    uint32_t swapEffect = SWAPEFFECT_DISCARD;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = FMT_D24S8;
};

struct Caps {
    bool canRenderWindowed = true;
    uint32_t pixelShaderVersion = 0x0104;  // major << 8 | minor
    uint32_t maxTextureWidth = 2048, maxTextureHeight = 2048;
    uint32_t maxActiveLights = 8;
    uint32_t maxVertexBlendMatrices = 4;
    float maxPointSize = 64.0f;
};

struct LockedRect { void* bits = nullptr; int32_t pitch = 0; };

}  // namespace gfx
