// Sprites, solid rectangles and fades drawn by a real engine, checked by probing pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "2d/c_solid_rect.h"
#include "2d/dk_sprite.h"
#include "device_fixture.h"
#include "fixtures.h"
#include "core/services.h"

namespace {

using kav::test::Fixture;
using kav::test::PrefixReader;
using kav::test::ReadWhole;

// Fixture for sprite, rectangle and fade drawing on a device: each test sets a clear colour,
// queues objects, calls Frame and probes the drawn pixels with Pixel and NearColor.
class SpriteTest : public TwoDDeviceTest {
protected:
    // Reads a TEX fixture whole through a PrefixReader and builds a device texture from it. A
    // failed load is recorded with the file name, but the null pointer is still returned, so the
    // test goes on and fails at its pixel probes.
    DkTexturePtr Tex(const std::string& name) {
        kav::Reader read = PrefixReader(ReadWhole(Fixture(name)));
        DkTexturePtr t = DkTexture::CreateFromTEX(read, Device());
        EXPECT_TRUE(t) << name;
        return t;
    }
    // Works for any sprite type that has SetTexture and SetPosition; the texture pointer is moved
    // into the sprite and z is 0.
    template <class S>
    VPtr<S> Placed(DkTexturePtr texture, float x, float y) {
        VPtr<S> s(new S);
        s->SetTexture(std::move(texture));
        s->SetPosition(x, y, 0);
        return s;
    }
};

// The sprite picture: columns 0..3 green with alpha 0, columns 4..7 red with alpha 200, over a
// blue clear colour.
TEST_F(SpriteTest, AutomaticBlendingFollowsTheAlphaBits) {
    engine_->SetClearColor(0, 0, 255);
    const struct {
        const char* file;
        int x;
        int red, green, blue;  // expected at the red half
        bool leftShows;        // the alpha-0 half drawn (no alpha test)
    } cases[] = {
        {"sprite_A8R8G8B8.tex", 20, 200, 0, 55, false},  // blended by alpha
        {"sprite_A1R5G5B5.tex", 60, 255, 0, 0, false},   // alpha tested, not blended
        {"sprite_X8R8G8B8.tex", 100, 255, 0, 0, true},   // neither
    };
    // AddObject receives only raw pointers, so the sprites are held in this vector until after the
    // frame; all three are queued before the single Frame.
    std::vector<VPtr<DkPlacedSprite>> sprites;
    for (const auto& c : cases) sprites.push_back(Placed<DkPlacedSprite>(Tex(c.file), float(c.x), 30));
    for (auto& s : sprites) engine_->AddObject(s.get());
    Frame();
    for (const auto& c : cases) {
        // The picture is 8 columns wide, so x + 6 lies in the red half, x + 1 in the green half
        // and x + 9 just past the sprite. With 8-bit alpha, red at alpha 200 over blue gives 255 *
        // 200 / 255 = 200 red and 255 * 55 / 255 = 55 blue; the tolerance of 4 absorbs rounding.
        EXPECT_TRUE(NearColor(Pixel(c.x + 6, 33), c.red, c.green, c.blue, 4)) << c.file;
        // With one alpha bit, alpha 0 is tested away and alpha 200 keeps full red, so only the
        // format without alpha shows the green half.
        if (c.leftShows) EXPECT_TRUE(NearColor(Pixel(c.x + 1, 33), 0, 255, 0)) << c.file;
        else EXPECT_TRUE(NearColor(Pixel(c.x + 1, 33), 0, 0, 255)) << c.file;
        EXPECT_TRUE(NearColor(Pixel(c.x + 9, 33), 0, 0, 255)) << c.file;  // just right of it
    }
}

// The same 8-bit alpha picture drawn as a background keeps both halves as stored, with no blending
// and no alpha test.
TEST_F(SpriteTest, BackgroundsAreNeitherBlendedNorAlphaTested) {
    engine_->SetClearColor(0, 0, 255);
    auto background = Placed<DkBackgroundSprite>(Tex("sprite_A8R8G8B8.tex"), 20, 30);
    engine_->AddObject(background.get());
    Frame();
    EXPECT_TRUE(NearColor(Pixel(21, 33), 0, 255, 0));  // alpha 0, drawn all the same
    EXPECT_TRUE(NearColor(Pixel(26, 33), 255, 0, 0));  // alpha 200, not blended
}

TEST_F(SpriteTest, PolygonAndSpriteDrawingPlaceThePictureAlikeAndFollowTheRenderOffset) {
    engine_->SetClearColor(0, 0, 255);
    DkTexturePtr t = Tex("sprite_X8R8G8B8.tex");
    auto viaSprite = Placed<DkPlacedSprite>(t, 10, 10);
    auto viaPolygon = Placed<DkObjectSprite>(t, 10, 40);
    engine_->AddObject(viaSprite.get());
    engine_->AddObject(viaPolygon.get());
    Frame();
    // With the 8 by 8 picture at x 10, column 10 is its first and 17 its last, 9 and 18 lie just
    // outside, and y + 7 is its bottom row; both drawing paths must give the same pixels.
    for (int y : {10, 40}) {
        EXPECT_TRUE(NearColor(Pixel(10, y), 0, 255, 0)) << y;
        EXPECT_TRUE(NearColor(Pixel(17, y + 7), 255, 0, 0)) << y;
        EXPECT_TRUE(NearColor(Pixel(18, y), 0, 0, 255)) << y;
        EXPECT_TRUE(NearColor(Pixel(9, y), 0, 0, 255)) << y;
    }
    // Objects must be added again for the second frame; the offset (5, 7) moves the pictures to
    // (15, 17) and (15, 47), where the same edges are probed.
    engine_->SetRenderOffset(5, 7);
    engine_->AddObject(viaSprite.get());
    engine_->AddObject(viaPolygon.get());
    Frame();
    // The pixels are already drawn, so the offset is reset before probing to keep it out of later
    // frames.
    engine_->SetRenderOffset(0, 0);
    for (int y : {17, 47}) {
        EXPECT_TRUE(NearColor(Pixel(15, y), 0, 255, 0)) << y;
        EXPECT_TRUE(NearColor(Pixel(14, y), 0, 0, 255)) << y;
        EXPECT_TRUE(NearColor(Pixel(22, y + 7), 255, 0, 0)) << y;
    }
}

TEST_F(SpriteTest, SourceRectangleShowsPartOfThePicture) {
    engine_->SetClearColor(0, 0, 255);
    auto s = Placed<DkPlacedSprite>(Tex("sprite_X8R8G8B8.tex"), 30, 30);
    // Source coordinates are fractions of the picture: taking its right half makes the sprite 4
    // pixels wide, so x 30..33 are red and 34 shows the clear colour.
    s->SetSourceRect(0.5f, 0, 1, 1);  // the red half only
    engine_->AddObject(s.get());
    Frame();
    EXPECT_TRUE(NearColor(Pixel(30, 30), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(33, 37), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(34, 30), 0, 0, 255));
}

TEST_F(SpriteTest, TranslucentSolidRectangleOverTheWholeScreen) {
    engine_->SetClearColor(255, 255, 255);
    cSolidRect rect;
    rect.SetColor(0, 0, 0, 100);
    rect.SetPosition(0, 0, kWidth, kHeight);
    rect.Draw();
    Frame();
    // Black at alpha 100 over white gives 255 * (255 - 100) / 255 = 155 in each channel; both
    // corners and an inner point show the rectangle covers the whole screen.
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 3}})
        EXPECT_TRUE(NearColor(Pixel(x, y), 155, 155, 155, 2)) << x << "," << y;
}

TEST_F(SpriteTest, SolidRectangleColourAndPlacement) {
    engine_->SetClearColor(255, 255, 255);
    cSolidRect wrapped, red;
    wrapped.SetColor(256, 0, 0, 255);  // red 0: components are taken modulo 256
    // SetPosition takes x, y, width and height, so this rectangle covers x 10..29 and y 10..19,
    // which the probes at (29, 19), (30, 19) and (29, 20) check from both sides.
    wrapped.SetPosition(10, 10, 20, 10);
    // Alpha 255 + 256 wraps to 255, so this rectangle is opaque red over x 50..79 and y 20..59.
    red.SetColor(255, 0, 0, 255 + 256);
    red.SetPosition(50, 20, 30, 40, 0.5f);
    wrapped.Draw();
    red.Draw();
    Frame();
    EXPECT_TRUE(NearColor(Pixel(10, 10), 0, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(29, 19), 0, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(30, 19), 255, 255, 255));
    EXPECT_TRUE(NearColor(Pixel(29, 20), 255, 255, 255));
    EXPECT_TRUE(NearColor(Pixel(50, 20), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(79, 59), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(80, 59), 255, 255, 255));
    // Not drawn again without Draw.
    Frame();
    EXPECT_TRUE(NearColor(Pixel(10, 10), 255, 255, 255));
}

TEST_F(SpriteTest, SolidRectanglePriorityOrdersTheDrawing) {
    engine_->SetClearColor(255, 255, 255);
    cSolidRect back, front;
    back.SetColor(255, 0, 0, 255);
    back.SetPosition(0, 0, 40, 40);
    back.SetPriority(10);
    front.SetColor(0, 255, 0, 255);
    front.SetPosition(20, 20, 40, 40);
    front.SetPriority(2);
    // The front rectangle is queued first, yet the one with priority 10 ends up underneath: the
    // larger priority value is drawn first, so call order does not decide the overlap at (30, 30).
    front.Draw();
    back.Draw();
    Frame();
    EXPECT_TRUE(NearColor(Pixel(30, 30), 0, 255, 0));
    EXPECT_TRUE(NearColor(Pixel(10, 10), 255, 0, 0));
}

TEST_F(SpriteTest, FadeStates) {
    engine_->SetClearColor(255, 255, 255);
    cFade fade(Fixture("masks.gfx"), "square");
    // A good load must leave no error pending, and a new fade starts with the screen covered.
    ASSERT_TRUE(fade.Ok()) << kav::TakePendingError();
    EXPECT_EQ(kav::TakePendingError(), "");
    EXPECT_TRUE(fade.Covered());

    // Where the mask's centre lands on screen: the source rectangle runs from
    // 12.5 e - 12 to 12 - 11.5 e over the whole screen.
    auto centreOf = [](float state, int size) {
        // e maps the state onto 0..1 on a log scale: state 0 gives e 0 and a source rectangle of
        // -12..12, state 1 gives e 1 and a zero-width rectangle at 0.5. For state 0.02, e is about
        // 0.631, u0 about -4.11 and u1 about 4.74, so the centre falls at about 0.52 of the screen
        // size.
        const double e = std::log(40000.0 * state + 1.0) / std::log(40001.0);
        const double u0 = 12.5 * e - 12, u1 = 12 - 11.5 * e;
        return int((0.5 - u0) / (u1 - u0) * size);
    };
    const struct {
        float state;
        bool centreBlack, cornerBlack;
    } cases[] = {
        {0.00005f, true, true},   // the black rectangle
        {-0.00005f, true, true},
        {1.0f, false, false},     // nothing
        {0.02f, false, true},     // a hole in the mask, the rest black
    };
    for (const auto& c : cases) {
        fade.SetState(c.state);
        fade.Draw();
        Frame();
        // centreOf cannot serve near the ends: at state 1, u1 - u0 is 0, and at -0.00005 the log's
        // argument is -1. There the middle of the screen is probed, which is black when fully
        // covered and white when nothing is drawn.
        const int cx = c.state > 0.001f && c.state < 0.99f ? centreOf(c.state, kWidth) : kWidth / 2;
        const int cy = c.state > 0.001f && c.state < 0.99f ? centreOf(c.state, kHeight) : kHeight / 2;
        const int centre = c.centreBlack ? 0 : 255, corner = c.cornerBlack ? 0 : 255;
        EXPECT_TRUE(NearColor(Pixel(cx, cy), centre, centre, centre)) << c.state;
        EXPECT_TRUE(NearColor(Pixel(2, 2), corner, corner, corner)) << c.state;
        EXPECT_TRUE(NearColor(Pixel(kWidth - 2, kHeight - 2), corner, corner, corner)) << c.state;
    }
    // The last case left the state at 0.02, so the fade no longer covers the screen.
    EXPECT_FALSE(fade.Covered());
    // As the state grows, the hole widens: a quarter of the mask's width over the screen width
    // divided by the source rectangle's width.
    auto holeWidth = [&](float state) {
        fade.SetState(state);
        fade.Draw();
        Frame();
        int w = 0;
        // Counts the pixels on the row through the hole's centre whose byte 2 is above 128; white
        // hole pixels pass and black mask pixels do not.
        for (int x = 0; x < kWidth; ++x) w += Pixel(x, centreOf(state, kHeight))[2] > 128;
        return w;
    };
    for (float state : {0.005f, 0.02f, 0.1f, 0.3f}) {
        const double e = std::log(40000.0 * state + 1.0) / std::log(40001.0);
        // The source rectangle is 24 - 24 e wide, so a hole a quarter of the mask wide spans 0.25
        // / (24 - 24 e) of the screen; at state 0.02 that is 0.25 / 8.86, about 2.8 percent of
        // kWidth. The tolerance is 2 pixels plus 2 percent.
        const double expected = 0.25 / (24 - 24 * e) * kWidth;
        EXPECT_NEAR(holeWidth(state), expected, 2.0 + expected * 0.02) << state;
    }
}

TEST_F(SpriteTest, FadePriorityReachesBothDrawables) {
    cFade fade(Fixture("masks.gfx"), "square");
    ASSERT_TRUE(fade.Ok());
    fade.SetPriority(3);
    // SetPriority reaches the mask at once, and Draw queues exactly one object at priority 3;
    // EmptyQueue clears it, since no Frame follows.
    EXPECT_EQ(fade.Mask()->GetPriority(), 3);
    fade.Draw();
    EXPECT_EQ(engine_->QueuedCount(3), 1u);
    engine_->EmptyQueue();
}

TEST_F(SpriteTest, FadeErrors) {
    const struct {
        std::string file, mask, pending;
    } cases[] = {
        {Fixture("masks.gfx"), "nope",
         "KAVORIN: cFade(28): Mask 'nope' does not exist in fade resource file " + Fixture("masks.gfx")},
        {Fixture("none.gfx"), "square", "KAVORIN: cFade(20): File '" + Fixture("none.gfx") + "' does not exist"},
        {Fixture("damaged.gfx"), "short", "KAVORIN: cFade(39): Cannot create BW mask (error: "},
    };
    for (const auto& c : cases) {
        cFade fade(c.file, c.mask);
        EXPECT_FALSE(fade.Ok()) << c.mask;
        const std::string pending = kav::TakePendingError();
        // Only the start of each message is compared, because the damaged-file text goes on with
        // the loader's own error.
        EXPECT_EQ(pending.substr(0, c.pending.size()), c.pending);
        fade.SetState(0.5f);  // harmless on a failed fade
        fade.Draw();
    }
}

}  // namespace
