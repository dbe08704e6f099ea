// The one GLSL program that emulates the fixed-function pipeline, and its uniform locations.
#pragma once
#include <epoxy/gl.h>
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

class FfpProgram {
public:
    ~FfpProgram();
    // Compiles and links; on failure returns false with the GL log in *error.
    bool Build(std::string* error);
    GLuint Id() const { return program_; }
    // Forgets the program without deleting it (its context is already gone).
    void Abandon() { program_ = 0; }
    const FfpUniforms& U() const { return u_; }

private:
    GLuint program_ = 0;
    FfpUniforms u_{};
};

}  // namespace gfx
