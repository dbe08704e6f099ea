/*
 * Builds GLSL 3.3 programs that emulate the fixed-function pipeline from one shared vertex source
 * and one shared fragment source, with a prefix of #defines picking the variant. The vertex stage
 * either maps screen-space vertices to clip space or blends up to four world-view matrices, then
 * projects and applies per-vertex lighting and point-size attenuation. The fragment stage samples
 * a 2D or array texture, runs one colour and one alpha combiner, optionally adds specular and
 * alpha-tests. SLIM variants only pass screen-space vertices through, LEAN variants drop the
 * screen-space and point paths, and the full variant chooses at run time through uniforms. Build
 * compiles both stages, links them and caches every uniform location in u_.
 */
#include "platform/gfx/ffp_shader.h"

namespace gfx {
namespace {

// The sources are compiled once per variant; the defines in front of them pick it (see Variant).
const char* const kVertexSource = R"GLSL(
#ifdef SLIM
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aDiffuse;
layout(location = 5) in vec4 aSpecular;
layout(location = 6) in vec4 aTex;
layout(location = 7) in float aLayer;
uniform vec4 uRhwScale;
uniform vec2 uRhwDepth;
VARYING_DIFFUSE out vec4 vDiffuse;
#ifdef SPECULAR
VARYING_SPECULAR out vec4 vSpecular;
#endif
// The layer rides with the coordinates: one slot fewer to set up per triangle, and a layer
// interpolated between equal values still rounds to that layer when sampled.
out vec3 vTexLayer;
#else
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aWeights;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in float aPSize;
layout(location = 4) in vec4 aDiffuse;
layout(location = 5) in vec4 aSpecular;
layout(location = 6) in vec4 aTex;
layout(location = 7) in float aLayer;  // layer of an array texture

// Matrices are the device's row-major ones read as column-major: M * v == v * M(row).
uniform mat4 uWorldView[4];
uniform mat3 uNormalMat[4];
uniform mat4 uProj;
#ifdef LEAN
// Lean variants draw no pre-transformed vertices and no points, with the blend count built in:
// constant indices into the matrix arrays instead of per-vertex gathers.
#define uBlendCount BLEND_COUNT
#define uRhw 0
#else
uniform int uBlendCount;
uniform int uRhw;
#endif
uniform vec4 uRhwScale;   // 2/width, 2/height, viewport x, viewport y
uniform vec2 uRhwDepth;   // depth-range near, 1/(far - near)
uniform vec2 uPixelShift; // half a pixel in clip units: 1/width, 1/height
uniform ivec4 uLightFlags; // lighting, normalize normals, specular, local viewer
uniform ivec4 uMatSrc;     // diffuse, specular, ambient, emissive: 0 material, 1 diffuse, 2 specular
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec3 uGlobalAmbient;
uniform int uLightCount;
uniform vec4 uLightPos[8];      // camera space; w = type
uniform vec4 uLightDir[8];      // camera space, normalised; w = range
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightAtt[8];      // a0, a1, a2, falloff
uniform vec2 uLightSpot[8];     // cos(theta/2), cos(phi/2)
uniform vec4 uPointSize;        // size, min, max, scale enabled
uniform vec4 uPointScale;       // A, B, C, viewport height
uniform int uHasPSize;
uniform int uHasSpecular;

#ifdef LEAN
VARYING_DIFFUSE out vec4 vDiffuse;
#ifdef SPECULAR
VARYING_SPECULAR out vec4 vSpecular;
#endif
out vec3 vTexLayer;
#else
out vec4 vDiffuse;
out vec4 vSpecular;
flat out vec4 vDiffuseFlat;
flat out vec4 vSpecularFlat;
out vec2 vTex;
flat out float vLayer;
#endif
#endif

// Screen pixels, y down, centres on integers; depth taken as it is.
vec4 ScreenToClip(vec4 p) {
    float w = (p.w > 0.0 && !isinf(1.0 / p.w)) ? 1.0 / p.w : 1.0;
    float x = (p.x + 0.5 - uRhwScale.z) * uRhwScale.x - 1.0;
    float y = 1.0 - (p.y + 0.5 - uRhwScale.w) * uRhwScale.y;
    float z = 2.0 * (p.z - uRhwDepth.x) * uRhwDepth.y - 1.0;
    return vec4(x * w, -y * w, z * w, w);
}

#ifdef SLIM
void main() {
    gl_Position = ScreenToClip(aPos);
    vDiffuse = aDiffuse;
#ifdef SPECULAR
    vSpecular = aSpecular;
#endif
    vTexLayer = vec3(aTex.xy, aLayer);
}
#else
vec4 Source(int src, vec4 material) {
    return src == 1 ? aDiffuse : (src == 2 ? aSpecular : material);
}

void Light(vec3 pe, vec3 n, out vec4 diffuse, out vec4 specular) {
    vec4 cd = Source(uMatSrc.x, uMatDiffuse);
    vec4 cs = Source(uMatSrc.y, uMatSpecular);
    vec4 ca = Source(uMatSrc.z, uMatAmbient);
    vec4 ce = Source(uMatSrc.w, uMatEmissive);
    vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);
    for (int i = 0; i < uLightCount; ++i) {
        int type = int(uLightPos[i].w);
        vec3 l;
        float att = 1.0;
        if (type == 3) {
            l = -uLightDir[i].xyz;
        } else {
            vec3 d = uLightPos[i].xyz - pe;
            float dist = length(d);
            if (dist > uLightDir[i].w) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
            float den = uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist;
            att = den > 0.0 ? 1.0 / den : 1.0;
            if (type == 2) {
                float rho = dot(uLightDir[i].xyz, -l);
                float cosTheta = uLightSpot[i].x, cosPhi = uLightSpot[i].y;
                if (rho <= cosPhi) att = 0.0;
                else if (rho <= cosTheta && cosTheta > cosPhi)
                    att *= pow((rho - cosPhi) / (cosTheta - cosPhi), uLightAtt[i].w);
            }
        }
        amb += att * uLightAmbient[i].rgb;
        float ndl = max(dot(n, l), 0.0);
        dif += att * ndl * uLightDiffuse[i].rgb;
        if (uLightFlags.z != 0 && ndl > 0.0) {
            vec3 v = uLightFlags.w != 0 ? normalize(-pe) : vec3(0.0, 0.0, -1.0);
            float ndh = max(dot(n, normalize(l + v)), 0.0);
            float s = uMatPower > 0.0 ? pow(ndh, uMatPower) : 1.0;
            spe += att * s * uLightSpecular[i].rgb;
        }
    }
    diffuse = vec4(clamp(ce.rgb + ca.rgb * (uGlobalAmbient + amb) + cd.rgb * dif, 0.0, 1.0), cd.a);
    specular = uLightFlags.z != 0 ? vec4(clamp(cs.rgb * spe, 0.0, 1.0), cs.a) : vec4(0.0);
}

void main() {
#ifdef LEAN
    vTexLayer = vec3(aTex.xy, aLayer);
#else
    vTex = aTex.xy;
    vLayer = aLayer;
#endif
    vec4 diffuse = aDiffuse;
    vec4 specular = uHasSpecular != 0 ? aSpecular : vec4(0.0);
#ifndef LEAN
    float size = uHasPSize != 0 ? aPSize : uPointSize.x;
#endif
    if (uRhw != 0) {
        gl_Position = ScreenToClip(aPos);
    } else {
        vec4 p = vec4(aPos.xyz, 1.0);
        vec3 pe, ne;
        if (uBlendCount == 0) {
            pe = (uWorldView[0] * p).xyz;
            ne = uNormalMat[0] * aNormal;
        } else {
            float last = 1.0;
            pe = vec3(0.0);
            ne = vec3(0.0);
            for (int i = 0; i < uBlendCount; ++i) {
                float wi = aWeights[i];
                last -= wi;
                pe += wi * (uWorldView[i] * p).xyz;
                ne += wi * (uNormalMat[i] * aNormal);
            }
            pe += last * (uWorldView[uBlendCount] * p).xyz;
            ne += last * (uNormalMat[uBlendCount] * aNormal);
        }
        vec4 c = uProj * vec4(pe, 1.0);
        // Pixel centres at integers, then y flipped (row 0 is the top) and depth 0..w to -w..w.
        c.x += c.w * uPixelShift.x;
        c.y -= c.w * uPixelShift.y;
        gl_Position = vec4(c.x, -c.y, 2.0 * c.z - c.w, c.w);
        if (uLightFlags.x != 0) {
            vec3 n = ne;
            if (uLightFlags.y != 0 && dot(n, n) > 0.0) n = normalize(n);
            Light(pe, n, diffuse, specular);
        }
#ifndef LEAN
        if (uPointSize.w != 0.0) {
            float d = length(pe);
            float k = uPointScale.x + uPointScale.y * d + uPointScale.z * d * d;
            size = k > 0.0 ? uPointScale.w * size * sqrt(1.0 / k) : size;
        }
#endif
    }
#ifndef LEAN
    gl_PointSize = clamp(size, uPointSize.y, uPointSize.z);
#endif
    vDiffuse = diffuse;
#ifdef LEAN
#ifdef SPECULAR
    vSpecular = specular;
#endif
#else
    vSpecular = specular;
    vDiffuseFlat = diffuse;
    vSpecularFlat = specular;
#endif
}
#endif
)GLSL";

// In the full variant, flat or smooth colours are chosen per draw through uColorStage.w. SLIM and
// LEAN variants instead bake that choice into the VARYING_* qualifiers. When uTexArray is set, the
// texture is sampled from the array sampler at layer vLayer. The combiner, the specular add
// (clamped to 1) and the alpha test then run in that order.
const char* const kFragmentSource = R"GLSL(
#if defined(SLIM) || defined(LEAN)
VARYING_DIFFUSE in vec4 vDiffuse;
#ifdef SPECULAR
VARYING_SPECULAR in vec4 vSpecular;
#endif
in vec3 vTexLayer;
#define vTex vTexLayer.xy
#define vLayer vTexLayer.z
#else
in vec4 vDiffuse;
in vec4 vSpecular;
flat in vec4 vDiffuseFlat;
flat in vec4 vSpecularFlat;
in vec2 vTex;
flat in float vLayer;
#endif

uniform sampler2D uTexture;
uniform sampler2DArray uTextureArray;
uniform int uTexArray;      // sample uTextureArray at layer vLayer instead of uTexture
uniform ivec4 uColorStage;  // op, arg1, arg2, flat shading
uniform ivec4 uAlphaStage;  // op, arg1, arg2, point-sprite coordinates
uniform vec4 uTFactor;
uniform ivec2 uAlphaTest;   // compare function (0: off), reference 0..255
uniform int uSpecularAdd;

out vec4 fragColor;

vec4 gDiffuse, gSpecular, gTexture;

vec4 Arg(int a) {
    int sel = a & 15;
    vec4 v = sel == 2 ? gTexture : sel == 3 ? uTFactor : sel == 4 ? gSpecular : gDiffuse;
    if ((a & 16) != 0) v = 1.0 - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 Combine(int op, vec4 a1, vec4 a2) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return 2.0 * a1 * a2;
    if (op == 6) return 4.0 * a1 * a2;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 12) return mix(a2, a1, gDiffuse.a);
    if (op == 13) return mix(a2, a1, gTexture.a);
    if (op == 14) return mix(a2, a1, uTFactor.a);
    return a1;
}

bool Compare(int func, int a, int ref) {
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}

void main() {
#if defined(SLIM) || defined(LEAN)
    gDiffuse = vDiffuse;
#ifdef SPECULAR
    gSpecular = vSpecular;
#else
    gSpecular = vec4(0.0);
#endif
#else
    gDiffuse = uColorStage.w != 0 ? vDiffuseFlat : vDiffuse;
    gSpecular = uColorStage.w != 0 ? vSpecularFlat : vSpecular;
#endif
    vec2 coord = uAlphaStage.w != 0 ? gl_PointCoord : vTex;
    gTexture = uTexArray != 0 ? texture(uTextureArray, vec3(coord, vLayer)) : texture(uTexture, coord);
    vec4 color = gDiffuse;
    if (uColorStage.x != 1) {
        color.rgb = clamp(Combine(uColorStage.x, Arg(uColorStage.y), Arg(uColorStage.z)).rgb, 0.0, 1.0);
        if (uAlphaStage.x != 1)
            color.a = clamp(Combine(uAlphaStage.x, Arg(uAlphaStage.y), Arg(uAlphaStage.z)).a, 0.0, 1.0);
    }
    if (uSpecularAdd != 0) color.rgb = min(color.rgb + gSpecular.rgb, 1.0);
    if (uAlphaTest.x != 0 && !Compare(uAlphaTest.x, int(color.a * 255.0 + 0.5), uAlphaTest.y))
        discard;
    fragColor = color;
}
)GLSL";

// The #version line must come first in a shader, so it heads the prefix. Compile passes the prefix
// as the first source string, ahead of the shared body.
std::string Defines(uint32_t variant) {
    std::string d = "#version 330 core\n";
    // In SLIM builds, ScreenToClip turns pixel coordinates into clip space. It sets w to 1/rhw
    // when rhw is positive and finite, else to 1, and multiplies x, y and z by w so the divide
    // gives the pixel back. For example, with width 800 and viewport x 0, pixel x 399.5 maps to
    // (400)·2/800 − 1 = 0. The y negation matches the y flip on the transformed path.
    if (variant & kVariantSlim) d += "#define SLIM\n";
    // The blend count is the two bits at kVariantBlendShift, so 0..3. With count n, the shader
    // weights matrices 0..n−1 by aWeights and gives matrix n the remainder 1 − sum. For example, n
    // = 1 with weight 0.3 gives 0.3·M0 + 0.7·M1. Matrix n must therefore be valid too.
    if (variant & kVariantLean)
        d += "#define LEAN\n#define BLEND_COUNT " + std::to_string((variant >> kVariantBlendShift) & 3) + "\n";
    if (variant & kVariantSpecular) d += "#define SPECULAR\n";
    // Flat variants make the diffuse and specular varyings flat, so each primitive takes the
    // provoking vertex's colours. Otherwise the macros expand to nothing and the colours
    // interpolate. The full variant ignores these macros.
    const char* qualifier = (variant & kVariantFlat) ? "flat" : "";
    d += std::string("#define VARYING_DIFFUSE ") + qualifier + "\n#define VARYING_SPECULAR " + qualifier + "\n";
    return d;
}

// On a compile failure this writes the log (at most 2047 characters) into *error, deletes the
// shader and returns 0. Callers treat 0 as failure, so error must not be null.
GLuint Compile(GLenum type, const std::string& defines, const char* body, std::string* error) {
    GLuint s = glCreateShader(type);
    // GL concatenates the two strings in order. The null lengths mean both are read up to their
    // terminating zero.
    const char* parts[] = {defines.c_str(), body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                 " shader compile failed: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

FfpProgram::~FfpProgram() {
    if (program_) glDeleteProgram(program_);
}

// Needs a current GL context. On failure it returns false with *error filled: program_ is
// untouched when a compile fails and reset to 0 when linking fails.
bool FfpProgram::Build(uint32_t variant, std::string* error) {
    const std::string defines = Defines(variant);
    const GLuint vs = Compile(GL_VERTEX_SHADER, defines, kVertexSource, error);
    if (!vs) return false;
    // Both stages get the same defines, so the varyings they share are declared with matching
    // names and qualifiers; a mismatch would make linking fail.
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, defines, kFragmentSource, error);
    // The vertex shader, which did compile, has to be released here because nothing else holds it.
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting attached shaders only flags them; GL frees them together with the program, so this
    // is safe right after linking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        *error = std::string("shader link failed: ") + log;
        glDeleteProgram(program_);
        program_ = 0;
        return false;
    }
    // A uniform that a variant lacks, or that the compiler removed, gets location −1, and
    // glUniform calls on −1 are silently ignored, so one table serves every variant. For example,
    // LEAN builds make uBlendCount and uRhw macros, so both locations come back −1.
    auto loc = [this](const char* name) { return glGetUniformLocation(program_, name); };
    u_.worldView = loc("uWorldView");
    u_.normalMat = loc("uNormalMat");
    u_.proj = loc("uProj");
    u_.blendCount = loc("uBlendCount");
    u_.rhw = loc("uRhw");
    u_.rhwScale = loc("uRhwScale");
    u_.rhwDepth = loc("uRhwDepth");
    u_.pixelShift = loc("uPixelShift");
    u_.lightFlags = loc("uLightFlags");
    u_.matSrc = loc("uMatSrc");
    u_.matDiffuse = loc("uMatDiffuse");
    u_.matAmbient = loc("uMatAmbient");
    u_.matSpecular = loc("uMatSpecular");
    u_.matEmissive = loc("uMatEmissive");
    u_.matPower = loc("uMatPower");
    u_.globalAmbient = loc("uGlobalAmbient");
    u_.lightCount = loc("uLightCount");
    // The eight light slots are in camera space, and uLightPos.w is the type. Type 3 is
    // directional: the light vector is −direction and there is no attenuation. Other types are cut
    // off beyond range uLightDir.w and scaled by 1/(a0 + a1·d + a2·d²), or by 1 when that sum is
    // not positive. Type 2 also applies the spot cone. For example, a0 = 1 and a2 = 0.25 at d = 2
    // give 0.5.
    u_.lightPos = loc("uLightPos");
    u_.lightDir = loc("uLightDir");
    u_.lightDiffuse = loc("uLightDiffuse");
    u_.lightSpecular = loc("uLightSpecular");
    u_.lightAmbient = loc("uLightAmbient");
    u_.lightAtt = loc("uLightAtt");
    u_.lightSpot = loc("uLightSpot");
    // The point size is per vertex when uHasPSize is set, else uPointSize.x. With scaling on
    // (uPointSize.w), it becomes height·size·sqrt(1/(A + B·d + C·d²)) for eye distance d, and is
    // then clamped to min..max. For example, A = 1, B = C = 0, height 600 and size 1 give 600
    // before the clamp.
    u_.pointSize = loc("uPointSize");
    u_.pointScale = loc("uPointScale");
    u_.hasPSize = loc("uHasPSize");
    u_.hasSpecular = loc("uHasSpecular");
    // Argument codes use the low four bits to pick texture (2), texture factor (3), specular (4)
    // or diffuse (anything else), bit 16 to complement and bit 32 to replicate alpha. Op 1 on the
    // colour stage keeps the diffuse colour and skips the alpha stage as well. Ops without a case
    // return arg1. uAlphaStage.w switches sampling to gl_PointCoord.
    u_.colorStage = loc("uColorStage");
    u_.alphaStage = loc("uAlphaStage");
    u_.tfactor = loc("uTFactor");
    // Alpha is rounded to 0..255 before the comparison; for example, 0.5 gives int(128.0) = 128.
    // Function 0 turns the test off, 1 discards every fragment, and codes above 7 pass every
    // fragment.
    u_.alphaTest = loc("uAlphaTest");
    u_.specularAdd = loc("uSpecularAdd");
    u_.texture = loc("uTexture");
    u_.textureArray = loc("uTextureArray");
    u_.texArray = loc("uTexArray");
    // glUniform writes to the current program, hence glUseProgram first. This fixes uTexture to
    // unit 0 and uTextureArray to unit 1, so textures must be bound to those units, and it leaves
    // this program current.
    glUseProgram(program_);
    glUniform1i(u_.texture, 0);
    glUniform1i(u_.textureArray, 1);
    return true;
}

}  // namespace gfx
