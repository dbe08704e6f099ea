// The GLSL programs that emulate the fixed-function pipeline, and their uniform locations.
// The general program does everything; slim variants serve pre-transformed vertices (no
// lighting, blending of matrices or point sizes) with only the varyings they need, which
// is much cheaper to shade and set up per vertex on a software rasteriser. Lean variants
// do everything the general one does but carry only the colours the draw reads (no specular
// unless something uses it, no second flat copy), for the same reason.
#pragma once
#include <epoxy/gl.h>
#include <cstdint>
#include <string>

namespace gfx {

// Vertex attribute locations.
enum : GLuint {
    kAttrPosition = 0, kAttrWeights = 1, kAttrNormal = 2, kAttrPSize = 3, kAttrDiffuse = 4,
    kAttrSpecular = 5, kAttrTexCoord = 6, kAttrLayer = 7, kAttrCount = 8,
};

struct FfpUniforms {
    GLint worldView, normalMat, proj, blendCount, rhw, rhwScale, rhwDepth, pixelShift;
    GLint lightFlags, matSrc, matDiffuse, matAmbient, matSpecular, matEmissive, matPower;
    GLint globalAmbient, lightCount, lightPos, lightDir, lightDiffuse, lightSpecular, lightAmbient;
    GLint lightAtt, lightSpot, pointSize, pointScale, hasPSize, hasSpecular;
    GLint colorStage, alphaStage, tfactor, alphaTest, specularAdd, texture, textureArray, texArray;
};

enum : uint32_t {
    kVariantGeneral = 0,
    kVariantSlim = 1,      // pre-transformed vertices only; not for points
    kVariantSpecular = 2,  // slim: the vertices carry a specular colour; lean: the stage reads one
    kVariantFlat = 4,      // slim, lean: colours from the leading vertex
    kVariantLean = 8,      // untransformed vertices, no points, only the varyings the draw reads
    kVariantBlendShift = 4,  // lean: two bits above it hold the number of blend weights (0..3)
    kVariantCount = 64,
};

class FfpProgram {
public:
    ~FfpProgram();
    // Compiles and links the variant and leaves it in use; on failure returns false with the
    // GL log in *error.
    bool Build(uint32_t variant, std::string* error);
    GLuint Id() const { return program_; }
    // Forgets the program without deleting it (its context is already gone).
    void Abandon() { program_ = 0; }
    const FfpUniforms& U() const { return u_; }

private:
    GLuint program_ = 0;
    FfpUniforms u_{};
};

}  // namespace gfx
