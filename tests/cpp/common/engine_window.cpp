/*
 * Runs in order: the video and events subsystems, the window attributes, the window, then the
 * engine. A failed ASSERT stops at that step and leaves the later outputs unset.
 */
#include "engine_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kav::test {

void OpenEngineWindow(const char* title, int width, int height, SDL_Window*& window,
                      std::shared_ptr<ZuRavave>& engine, uint32_t flags) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Comes before SDL_CreateWindow because SDL applies OpenGL attributes when the window is
    // created.
    gfx::PrepareWindowAttributes();
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    DisplaySettings settings;
    settings.width = width;
    settings.height = height;
    engine = ZuRavave::Create(settings, window, flags);
    ASSERT_NE(engine, nullptr);
    engine->SetClearColor(0, 0, 0);
}

}  // namespace kav::test
