/*
 * Implements cSolidRect and cFade, the script-facing rectangle and fade, on top of the DkSolidRect
 * and DkFadeMaskSprite drawables. Setters pass their values to the drawable, and Draw hands it to
 * the engine's queue through Queue, which does nothing when Services holds no engine. cFade loads
 * its mask in the constructor; on any failure it sets the pending error and stays without a mask.
 * Otherwise it draws a full-screen black rectangle while covered, and the mask sprite once
 * SetState uncovers it.
 */
#include "2d/c_solid_rect.h"

#include "2d/fade_mask.h"
#include "frame/diagnostics.h"
#include "core/services.h"

namespace kav {

static void Queue(VObject* object) {
    if (ZuRavave* engine = Services().engine.get()) engine->AddObject(object);
}

}  // namespace kav

// --- cSolidRect ---

cSolidRect::cSolidRect() : rect_(new DkSolidRect) { rect_->SetSourceRect(0, 0, 0, 0); }

// The size is held in the source rectangle, which the constructor starts at 0 by 0. The position
// takes z as given.
void cSolidRect::SetPosition(unsigned x, unsigned y, unsigned width, unsigned height, float z) {
    rect_->SetPosition(float(x), float(y), z);
    rect_->SetSourceRect(0, 0, float(width), float(height));
}

void cSolidRect::SetColor(int red, int green, int blue, int alpha) {
    rect_->SetColor(gfx::ColorARGB(uint32_t(alpha), uint32_t(red), uint32_t(green), uint32_t(blue)));
}

void cSolidRect::SetPriority(unsigned priority) { rect_->SetPriority(short(priority)); }

void cSolidRect::Draw() { kav::Queue(rect_.get()); }

// --- cFade ---

cFade::cFade(const std::string& fadeFile, const std::string& maskName) {
    kav::FadeMaskResult loaded = kav::LoadFadeMask(fadeFile, maskName);
    ZuRavave* engine = kav::Services().engine.get();
    gfx::Device* device = engine ? engine->GetDevice() : nullptr;
    DkTexturePtr texture;
    if (loaded.Ok()) {
        texture = kav::CreateMaskTextureFromTexels(device, loaded.texels, kav::kFadeMaskSize, kav::kFadeMaskSize);
        if (!texture) {
            loaded.status = kav::FadeMaskResult::Status::BadMask;
            loaded.line = 39;
            loaded.message = "Cannot create BW mask (error: " + kav::LastErrorText() + ")";
        }
    }
    // On failure mask_ stays null and covered_ stays false, so Ok() is false and Draw queues
    // nothing.
    if (!loaded.Ok()) {
        kav::SetPendingError("cFade", loaded.line, loaded.message);
        return;
    }
    const float w = float(kav::Services().resX), h = float(kav::Services().resY);
    mask_ = VPtr<DkFadeMaskSprite>(new DkFadeMaskSprite);
    mask_->SetTexture(std::move(texture));
    mask_->SetPlacement(0, 0, w, h, 0);
    black_.SetColor(0, 0, 0, 255);
    black_.SetPosition(0, 0, unsigned(w), unsigned(h), 0);
    covered_ = true;
}

void cFade::SetPriority(unsigned priority) {
    if (mask_) mask_->SetPriority(short(priority));
    black_.SetPriority(priority);
}

void cFade::SetState(float state) {
    const kav::FadeState fade = kav::ComputeFadeState(state);
    covered_ = fade.covered;
    // The same uvMin and uvMax serve both axes, and the mask's rectangle changes only while the
    // fade is uncovered.
    if (!covered_ && mask_) mask_->SetSourceRect(fade.uvMin, fade.uvMin, fade.uvMax, fade.uvMax);
}

void cFade::Draw() {
    if (covered_) black_.Draw();
    else if (mask_) kav::Queue(mask_.get());
}
