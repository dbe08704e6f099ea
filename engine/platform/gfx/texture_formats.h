// Texture formats: how each is stored on the CPU side and uploaded to GL, plus the CPU
// decoders for formats GL cannot take as they are.
#pragma once
#include <cstdint>
#include <epoxy/gl.h>

#include "platform/gfx/gfx_types.h"

namespace gfx {

struct GlTextureFormat {
    GLenum internalFormat = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;  // upload with glCompressedTexImage2D
    bool expand = false;      // decode to B,G,R,A bytes on the CPU before upload
};

bool IsBlockCompressed(Format f);
uint32_t BlockBytes(Format f);  // 8 for DXT1, 16 for DXT2..5
// Whether textures of this format can be created at all.
bool IsTextureFormat(Format f);
// Bytes per row of a level (a row of 4x4 blocks for DXT) and number of such rows.
uint32_t LevelPitch(Format f, uint32_t width);
uint32_t LevelRows(Format f, uint32_t height);
GlTextureFormat GlFormatFor(Format f, bool s3tcAvailable);

// Decodes one 4x4 block into 16 texels, rows top first, 4 bytes B, G, R, A each.
void DecodeDxtBlock(Format f, const uint8_t* block, uint8_t* bgra);
// Decodes a whole level of format f (CPU layout as above) into tightly packed B,G,R,A rows.
void ExpandToBgra(Format f, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst);

}  // namespace gfx
