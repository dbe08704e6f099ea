// Shows the movie's pictures: each picture goes into a texture that is drawn as one screen
// quad over the video rectangle, on a black back buffer, and presented.
#pragma once
#include <cstdint>
#include <memory>

#include "movie/movie_source.h"
#include "platform/gfx/gfx_device.h"

struct SDL_Window;

namespace movie {

class VideoRenderer {
public:
    VideoRenderer(gfx::Device* device, SDL_Window* window) : device_(device), window_(window) {}

    // The video rectangle in display coordinates: the back buffer in full screen, the
    // window's client area when windowed (the device scales the back buffer into it).
    void SetPosition(int32_t x, int32_t y, int32_t width, int32_t height);
    bool Upload(const VideoFrame& frame);
    // Draws the last uploaded picture and presents it; false when the device refused.
    bool Draw();
    bool HasPicture() const { return hasPicture_; }

private:
    bool EnsureTexture(uint32_t width, uint32_t height);
    void SetStates();

    gfx::Device* device_;
    SDL_Window* window_;
    std::shared_ptr<gfx::Texture> texture_;
    uint32_t textureWidth_ = 0, textureHeight_ = 0;
    bool hasPicture_ = false;
    int32_t x_ = 0, y_ = 0, width_ = 640, height_ = 480;
};

}  // namespace movie
