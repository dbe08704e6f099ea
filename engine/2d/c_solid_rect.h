// cSolidRect: a filled, optionally translucent rectangle the scripts draw. cFade: a screen
// transition that widens or shrinks a shaped mask over the picture, black when covered.
#pragma once
#include <cstdint>
#include <string>

#include "2d/dk_sprite.h"

class cSolidRect {
public:
    cSolidRect();
    void SetPosition(unsigned x, unsigned y, unsigned width, unsigned height, float z = 0.0f);
    // Each component modulo 256.
    void SetColor(int red, int green, int blue, int alpha);
    void SetPriority(unsigned priority);
    void Draw();
    // Sets the refusal as the pending error.

    DkSolidRect* Rect() const { return rect_.get(); }

private:
    VPtr<DkSolidRect> rect_;
};

class cFade {
public:
    // Loads `maskName` from the fade resource archive `fadeFile`. A failure leaves the pending
    // error; Ok() is then false.
    cFade(const std::string& fadeFile, const std::string& maskName);
    bool Ok() const { return mask_.get() != nullptr; }
    void SetPriority(unsigned priority);
    void SetState(float state);
    void Draw();

    bool Covered() const { return covered_; }
    DkFadeMaskSprite* Mask() const { return mask_.get(); }

private:
    VPtr<DkFadeMaskSprite> mask_;
    cSolidRect black_;
    bool covered_ = false;
};
