// A real engine for device tests: a hidden OpenGL window (the offscreen video driver under
// ctest) and a ZuRavave on it (made with `flags`), cleared to black. Call through ASSERT_NO_FATAL_FAILURE.
#pragma once
#include <cstdint>
#include <memory>

#include "render/zuravave.h"

struct SDL_Window;

namespace kav::test {

void OpenEngineWindow(const char* title, int width, int height, SDL_Window*& window,
                      std::shared_ptr<ZuRavave>& engine, uint32_t flags = 0);

}  // namespace kav::test
