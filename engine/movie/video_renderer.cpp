/*
 * Shows decoded pictures through the engine's fixed-function device. Upload copies a BGRA frame
 * into a managed texture of the frame's size, and recreates the texture when the size changes.
 * Draw stretches that texture over the rectangle given to SetPosition as a pre-transformed quad,
 * clears to black whatever the quad leaves uncovered, and then presents. In windowed mode the
 * rectangle is in window coordinates and is scaled to back-buffer pixels.
 */
#include "movie/video_renderer.h"

#include <SDL.h>

#include <cstring>

using namespace gfx;

namespace movie {
namespace {

// Matches the vertex format given to SetVertexShader. With rhw at 1 the positions are already
// screen pixels, so no transform applies.
struct ScreenVertex {  // FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1
    float x, y, z, rhw;
    Color diffuse;
    float u, v;
};

}  // namespace

void VideoRenderer::SetPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

bool VideoRenderer::EnsureTexture(uint32_t width, uint32_t height) {
    if (texture_ && textureWidth_ == width && textureHeight_ == height) return true;
    texture_.reset();
    // With hasPicture_ cleared, Draw shows only black until a frame fills the new texture. A
    // failed creation leaves no texture at all.
    hasPicture_ = false;
    if (Failed(device_->CreateTexture(width, height, 1, 0, FMT_X8R8G8B8, POOL_MANAGED, &texture_)) || !texture_)
        return false;
    textureWidth_ = width;
    textureHeight_ = height;
    return true;
}

bool VideoRenderer::Upload(const VideoFrame& frame) {
    // A frame with fewer bytes than width * height * 4 is refused instead of being read past its
    // end.
    if (frame.width == 0 || frame.height == 0 || frame.bgra.size() < size_t(frame.width) * frame.height * 4)
        return false;
    if (!EnsureTexture(frame.width, frame.height)) return false;
    LockedRect locked;
    if (Failed(texture_->Lock(0, &locked, nullptr, 0)) || !locked.bits) return false;
    const size_t row = size_t(frame.width) * 4;
    for (uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(locked.pitch) * y, frame.bgra.data() + row * y, row);
    texture_->Unlock(0);
    hasPicture_ = true;
    return true;
}

void VideoRenderer::SetStates() {
    Device* d = device_;
    d->SetRenderState(RS_ZENABLE, 0);
    d->SetRenderState(RS_ZWRITEENABLE, 0);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(RS_ALPHATESTENABLE, 0);
    d->SetRenderState(RS_STENCILENABLE, 0);
    d->SetRenderState(RS_FOGENABLE, 0);
    d->SetRenderState(RS_CULLMODE, CULL_NONE);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);
    // The texture colour passes straight through, with no lighting, blending or vertex colour.
    d->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
    d->SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_CLAMP);
    d->SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
    d->SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
    d->SetTextureStageState(0, TSS_MIPFILTER, TEXF_NONE);
}

bool VideoRenderer::Draw() {
    Device* d = device_;
    const PresentParameters& pp = d->GetPresentParameters();
    // Display coordinates to back-buffer pixels.
    float sx = 1.0f, sy = 1.0f;
    int clientW = 0, clientH = 0;
    if (pp.windowed && window_) SDL_GetWindowSize(window_, &clientW, &clientH);
    if (clientW > 0 && clientH > 0) {
        // Example: an 800x600 window with a 1600x1200 back buffer gives sx = sy = 2. A picture at
        // 0,0 sized 800x600 then spans 0..1600 by 0..1200 and needs no clear.
        sx = float(pp.backBufferWidth) / float(clientW);
        sy = float(pp.backBufferHeight) / float(clientH);
    }
    float left = float(x_) * sx, top = float(y_) * sy;
    float right = float(x_ + width_) * sx, bottom = float(y_ + height_) * sy;
    bool drawn = hasPicture_ && width_ > 0 && height_ > 0;
    // Black around the picture; a picture over the whole back buffer needs no clearing.
    bool covers = drawn && left <= 0.0f && top <= 0.0f && right >= float(pp.backBufferWidth) &&
                  bottom >= float(pp.backBufferHeight);
    if (!covers) d->Clear(0, nullptr, CLEAR_TARGET, ColorARGB(0xFF, 0, 0, 0), 1.0f, 0);
    if (drawn) {
        // The half-pixel shift lines texel centres up with pixel centres under the pixel-centre
        // rule for pre-transformed vertices.
        float x0 = left - 0.5f, y0 = top - 0.5f, x1 = right - 0.5f, y1 = bottom - 0.5f;
        const Color white = ColorARGB(0xFF, 0xFF, 0xFF, 0xFF);
        const ScreenVertex quad[4] = {
            {x0, y0, 0.0f, 1.0f, white, 0.0f, 0.0f},
            {x1, y0, 0.0f, 1.0f, white, 1.0f, 0.0f},
            {x0, y1, 0.0f, 1.0f, white, 0.0f, 1.0f},
            {x1, y1, 0.0f, 1.0f, white, 1.0f, 1.0f},
        };
        d->BeginScene();
        SetStates();
        d->SetTexture(0, texture_);
        d->SetVertexShader(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
        d->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
        d->SetTexture(0, nullptr);
        d->EndScene();
    }
    // Presents even when the frame was only cleared, so a missing picture shows as black. Returns
    // true unless Present fails.
    return !Failed(d->Present());
}

}  // namespace movie
