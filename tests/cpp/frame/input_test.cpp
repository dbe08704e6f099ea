/*
 * Feeds synthetic SDL text and key events through DispatchWindowEvent. It checks the key queue,
 * the function-key flag, held modifier and arrow state, and mouse reads without an engine. The
 * queue and key state are global: KeyPressed peeks at the front code, ResetKeyPressed drops it,
 * and the KeyQueue fixture clears the queue before each of its tests.
 */
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>

#include "frame/kavorin.h"
#include "input/input.h"

namespace {

void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zeroed and strncpy copies at most size-1 bytes, so the text stays
    // NUL-terminated even when it is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    kav::DispatchWindowEvent(&e);
}

void Key(SDL_Keycode key, SDL_Scancode scan, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    kav::DispatchWindowEvent(&e);
}

class KeyQueue : public ::testing::Test {
protected:
    void SetUp() override { kav::ClearKeyPressed(); }
};

}  // namespace

TEST_F(KeyQueue, EightCharactersAtMostButFunctionKeysAlways) {
    Text("abcdefghij");
    std::string seen;
    EXPECT_FALSE(kav::IsFKey());
    Key(SDLK_F5, SDL_SCANCODE_F5, true);
    EXPECT_TRUE(kav::IsFKey());
    // Ten characters give eight codes, and F5 is still queued, as 116, after the queue is full.
    for (int code; (code = kav::KeyPressed()) != 0; kav::ResetKeyPressed()) seen += char(code);
    EXPECT_EQ(seen, std::string("abcdefgh") + char(116));
}

TEST_F(KeyQueue, PeekDoesNotConsume) {
    Text("p");
    EXPECT_EQ(kav::KeyPressed(), 'p');
    EXPECT_EQ(kav::KeyPressed(), 'p');
    kav::ResetKeyPressed();
    EXPECT_EQ(kav::KeyPressed(), 0);
    kav::ResetKeyPressed();  // on an empty queue: nothing happens
    EXPECT_EQ(kav::KeyPressed(), 0);
}

TEST_F(KeyQueue, CharacterClearsTheFunctionKeyFlagEvenWhenFull) {
    Key(SDLK_F1, SDL_SCANCODE_F1, true);
    EXPECT_EQ(kav::KeyPressed(), 112);
    // The queued F1 takes one of the eight places, so only seven digits fit.
    Text("12345678");  // the F1 code plus 7 fit; the eighth is dropped
    EXPECT_FALSE(kav::IsFKey());
    Key(SDLK_F24, SDL_SCANCODE_F24, true);
    int count = 0, last = 0;
    for (int code; (code = kav::KeyPressed()) != 0; kav::ResetKeyPressed(), ++count) last = code;
    // One F1, seven digits and F24 make 9 codes; F24 comes out as 135, which is 23 above F1.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(last, 135);
}

// Characters arrive as their Windows-1252 bytes; Escape and Enter produce their own codes.
TEST_F(KeyQueue, CharacterCodes) {
    const struct { const char* text; int code; } cases[] = {
        {"\xC3\xA8", 0xE8},      // è
        {"\xE2\x82\xAC", 0x80},  // €
        {"\xC5\x93", 0x9C},      // œ
    };
    for (const auto& c : cases) {
        kav::ClearKeyPressed();
        Text(c.text);
        EXPECT_EQ(kav::KeyPressed(), c.code) << c.text;
    }
    kav::ClearKeyPressed();
    Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    // Escape and Enter leave their codes in the order they arrived.
    EXPECT_EQ(kav::KeyPressed(), 27);
    kav::ResetKeyPressed();
    EXPECT_EQ(kav::KeyPressed(), 13);
}

TEST_F(KeyQueue, MovieHookThatConsumesEmptiesTheQueue) {
    struct ConsumeAll : kav::WindowEventFilter {
        bool FilterWindowEvent(const void*) override { return true; }
    } movie;
    Text("ab");
    kav::Services().movie = &movie;
    Text("c");
    kav::Services().movie = nullptr;
    // The filter took c, and the test expects ab, queued before it, to be gone as well.
    EXPECT_EQ(kav::KeyPressed(), 0);
}

TEST(KeyState, ModifiersAndArrowsHeldNow) {
    Key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
    Key(SDLK_RCTRL, SDL_SCANCODE_RCTRL, true);
    // Each held key has its own bit, as these sums show: left Ctrl 1, right Ctrl 2, right Alt 32.
    EXPECT_EQ(kav::ControlKeyState(), 3);
    Key(SDLK_RALT, SDL_SCANCODE_RALT, true);
    Key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(kav::ControlKeyState(), 2 | 32);
    Key(SDLK_RCTRL, SDL_SCANCODE_RCTRL, false);
    Key(SDLK_RALT, SDL_SCANCODE_RALT, false);
    Key(SDLK_UP, SDL_SCANCODE_UP, true);
    Key(SDLK_DOWN, SDL_SCANCODE_DOWN, true);
    // Up and Down together read 2 | 8; once both are released, both states drop back to 0.
    EXPECT_EQ(kav::ArrowsKeyState(), 2 | 8);
    Key(SDLK_UP, SDL_SCANCODE_UP, false);
    Key(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
    EXPECT_EQ(kav::ArrowsKeyState(), 0);
    EXPECT_EQ(kav::ControlKeyState(), 0);
}

TEST(Mouse, NoInputObjectReadsZero) {
    // The zero reads are checked only when Services holds no engine.
    if (kav::Services().engine) GTEST_SKIP();
    EXPECT_EQ(kav::MouseGetX(), 0);
    EXPECT_EQ(kav::MouseGetY(), 0);
    EXPECT_EQ(kav::MouseGetState(), 0);
}
