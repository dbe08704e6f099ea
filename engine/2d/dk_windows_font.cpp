/*
 * Draws queued strings with a system font. fontconfig picks a font file for the face name, and
 * FreeType rasterises each code point on first use into a CPU-side 512 x 512 A8L8 atlas. Upload
 * copies those bytes into a managed device texture only when they changed, and sprites then draw
 * cells of that texture. AddString queues strings and each Render that draws clears the queue.
 * Device loss drops the texture, and the reset rebuilds it with an emptied glyph cache;
 * cWindowsFont wraps one font for scripts and turns creation failures into a message box and a
 * quit request.
 */
#include "2d/dk_windows_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "platform/message_box.h"

using namespace gfx;

namespace {

FT_Library Library() {
    // Initialised once, on the first call; it stays null if FreeType fails to start, and then
    // every OpenFace fails.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// The font file fontconfig offers for a face name at a weight (800 = extra bold).
std::string MatchFontFile(const std::string& family, int weight) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    // Config and default substitution are applied to the pattern before FcFontMatch, as fontconfig
    // matching requires.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    // The path string belongs to the match pattern, so it is copied into a std::string before that
    // pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// Next code point of UTF-8 text; a byte that starts no valid sequence is taken as Latin-1.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    const uint8_t b = uint8_t(s[i]);
    // The sequence length comes from the lead byte; 0x80..0xC1 give 1 and are returned below as
    // Latin-1. Example: "é" is C3 A9, so n = 2, cp = 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9.
    int n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    if (b < 0x80 || n == 1 || i + n > s.size()) {
        ++i;
        return b;
    }
    uint32_t cp = b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const uint8_t c = uint8_t(s[i + k]);
        // A byte that is not a continuation byte makes the lead byte a Latin-1 character, and only
        // that one byte is consumed.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(n);
    return cp;
}

}  // namespace

void DkWindowsFont::FaceDeleter::operator()(void* face) const { FT_Done_Face(static_cast<FT_Face>(face)); }

DkWindowsFont::DkWindowsFont(const std::string& faceName, int32_t width, int32_t height) {
    description_.faceName = faceName;
    description_.width = width;
    description_.height = height;
}

DkWindowsFont::~DkWindowsFont() {
    if (auto engine = engine_.lock()) engine->UnregisterDeviceClient(this);
}

void DkWindowsFont::RegisterWith(const std::shared_ptr<ZuRavave>& engine) {
    if (!engine) return;
    engine_ = engine;
    engine->RegisterDeviceClient(this);
}

bool DkWindowsFont::OpenFace() {
    FT_Library library = Library();
    if (!library) return false;
    // The named face first; the metric-compatible families stand in when it cannot be opened.
    for (const std::string& family : {description_.faceName, std::string("Liberation Sans"), std::string("DejaVu Sans")}) {
        const std::string file = MatchFontFile(family, description_.weight);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) continue;
        // A positive height is the cell height, a negative one the character (em) height.
        FT_Size_RequestRec request{};
        request.type = description_.height >= 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
        // FreeType sizes are 26.6 fixed point, so height 16 requests 1024, and a zero height is
        // raised to 1 pixel. The width is left 0 so the horizontal scale follows the vertical one.
        request.height = FT_Long(std::max(1, std::abs(description_.height))) * 64;
        if (FT_Request_Size(face, &request) != 0) {
            FT_Done_Face(face);
            continue;
        }
        // The owner frees this face, and any face it held before; face_ is the plain view the rest
        // of the code casts back to FT_Face.
        faceOwner_.reset(face);
        face_ = face;
        file_ = file;
        ascent_ = int32_t(face->size->metrics.ascender >> 6);
        // Metrics are 26.6 values and the descender is negative, so the difference is the full
        // line height in pixels.
        lineHeight_ = int32_t((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        return true;
    }
    return false;
}

bool DkWindowsFont::CreateAtlas(Device* device) {
    std::shared_ptr<Texture> texture;
    if (!device || Failed(device->CreateTexture(kAtlasSize, kAtlasSize, 1, 0, FMT_A8L8, POOL_MANAGED, &texture)))
        return false;
    atlas_ = std::make_shared<DkTexture>(std::move(texture));
    atlasDirty_ = true;
    return true;
}

void DkWindowsFont::ClearAtlas() {
    // Each texel has two bytes: the even byte (luminance) is 255 and the odd byte (alpha, the
    // coverage) is 0, so an empty atlas is transparent white.
    atlasBytes_.assign(size_t(kAtlasSize) * kAtlasSize * 2, 0);
    for (size_t i = 0; i < atlasBytes_.size(); i += 2) atlasBytes_[i] = 0xFF;
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    atlasDirty_ = true;
    // The generation bump tells DrawString that glyphs it has already placed were dropped.
    ++generation_;
}

bool DkWindowsFont::Create(Device* device) {
    if (!face_ && !OpenFace()) return false;
    ClearAtlas();
    return CreateAtlas(device);
}

const DkWindowsFont::CachedGlyph* DkWindowsFont::Glyph(uint32_t codePoint) {
    auto it = glyphs_.find(codePoint);
    if (it != glyphs_.end()) return &it->second;
    auto face = static_cast<FT_Face>(face_);
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t w = int32_t(bitmap.width), h = int32_t(bitmap.rows);
    if (w > kAtlasSize || h > kAtlasSize) return nullptr;
    // Glyphs are packed on shelves with a one-pixel gap. For example, shelfX_ 500 and w 12 give
    // 513 > 512, so a new shelf starts one pixel below the tallest glyph of the current one.
    if (shelfX_ + w + 1 > kAtlasSize) {
        shelfX_ = 0;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > kAtlasSize) ClearAtlas();  // full: start again
    CachedGlyph g{shelfX_, shelfY_, w, h, slot->bitmap_left, slot->bitmap_top, int32_t(slot->advance.x >> 6)};
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            // FreeType rows are `pitch` bytes long. Grey bitmaps hold one coverage byte per pixel,
            // while mono bitmaps pack eight pixels per byte, most significant bit leftmost, and
            // these are expanded to 0 or 255.
            uint8_t coverage = bitmap.buffer[row * bitmap.pitch + col];
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (bitmap.buffer[row * bitmap.pitch + col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
            atlasBytes_[(size_t(g.y + row) * kAtlasSize + g.x + col) * 2 + 1] = coverage;
        }
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    atlasDirty_ = true;
    return &(glyphs_[codePoint] = g);
}

bool DkWindowsFont::Upload() {
    if (!atlasDirty_) return true;
    if (!atlas_ || !atlas_->Get()) return false;
    LockedRect locked;
    if (Failed(atlas_->Get()->Lock(0, &locked, nullptr, 0))) return false;
    // The copy goes row by row because the locked pitch can be wider than the 1024 bytes of an
    // atlas row.
    for (int32_t y = 0; y < kAtlasSize; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                    atlasBytes_.data() + size_t(y) * kAtlasSize * 2, size_t(kAtlasSize) * 2);
    atlasDirty_ = false;
    return !Failed(atlas_->Get()->Unlock(0));
}

void DkWindowsFont::AddString(const std::string& text, int32_t x, int32_t y) { queue_.push_back({text, x, y}); }

void DkWindowsFont::DrawString(RenderContext& context, const QueuedString& s) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < s.text.size();) codes.push_back(NextCodePoint(s.text, i));
    // Glyphs first; when the atlas had to start again on the way, once more so it holds them all.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint32_t generation = generation_;
        for (uint32_t cp : codes)
            if (cp != '\n') Glyph(cp);
        // No ClearAtlas happened during the pass, so every glyph it loaded is still cached. A
        // second overflow is not retried, and the characters it drops are skipped below.
        if (generation == generation_) break;
    }
    // The throw ends this string and the remaining queued ones; Render catches it.
    if (!Upload()) throw std::runtime_error("atlas upload");
    const PresentParameters& screen = context.engine->PresentParams();
    const int32_t right = int32_t(screen.backBufferWidth), bottom = int32_t(screen.backBufferHeight);
    Sprite* sprite = context.engine->GetSprite();
    int32_t penX = s.x, top = s.y;
    for (uint32_t cp : codes) {
        if (cp == '\n') {
            penX = s.x;
            top += lineHeight_;
            continue;
        }
        auto found = glyphs_.find(cp);
        if (found == glyphs_.end()) continue;
        const CachedGlyph* g = &found->second;
        // A line whose top is at or below the back buffer's bottom ends the string. Glyphs past
        // the right edge are not drawn but still advance the pen.
        if (top >= bottom) break;
        if (g->w > 0 && g->h > 0 && penX < right) {
            const Rect src{g->x, g->y, g->x + g->w, g->y + g->h};
            // bitmap_top is the bitmap's height above the baseline: with ascent 12, top 9 and a
            // line top of 100, the glyph is drawn at y 103.
            const Matrix m = MatrixTranslation(float(penX + g->left) + context.engine->RenderOffsetX(),
                                               float(top + ascent_ - g->top) + context.engine->RenderOffsetY(), 0);
            if (Failed(sprite->DrawTransform(atlas_->Get(), &src, m, color_))) throw std::runtime_error("draw");
        }
        penX += g->advance;
    }
}

void DkWindowsFont::Render(RenderContext& context) {
    // Nothing is drawn without a face or while the atlas is gone after a device loss, and the
    // queue is kept in that case.
    if (!IsVisible() || !face_ || !atlas_) return;
    Sprite* sprite = context.engine->GetSprite();
    const bool begun = sprite && !Failed(sprite->Begin());
    try {
        if (!sprite) throw std::runtime_error("no sprite");
        for (const QueuedString& s : queue_) DrawString(context, s);
    } catch (const std::exception&) {
        kav::DebugOutput("Error draw text\n");
    }
    if (begun) sprite->End();
    // Queued strings last one drawn frame and must be added again before the next Render.
    queue_.clear();
}

void DkWindowsFont::OnLostDevice() { atlas_.reset(); }

void DkWindowsFont::OnResetDevice(Device* device) {
    queue_.clear();
    // With the face already open, Create only empties the glyph cache and makes a new atlas
    // texture.
    if (!Create(device)) {
        platform::ShowMessageBox(kav::Services().gameName, "D3DXCreateFontIndirect() - FAILED",
                                 platform::BoxIcon::Error);
        kav::Services().quitRequest = true;
    }
}

// --- cWindowsFont ---

cWindowsFont::cWindowsFont(const std::string& faceName, int width, int height) {
    std::shared_ptr<ZuRavave> engine = kav::Services().engine;
    // An allocation failure leaves font_ empty, so Ok() reports false.
    VPtr<DkWindowsFont> font(new (std::nothrow) DkWindowsFont(faceName, width, height));
    if (!font) {
        kav::SetPendingError("cWindowsFont", 10, "Cannot create windows font " + faceName);
        return;
    }
    // A failed Create still keeps and registers the font; its Render then returns without drawing.
    if (!font->Create(engine ? engine->GetDevice() : nullptr)) {
        platform::ShowMessageBox(kav::Services().gameName, "D3DXCreateFontIndirect() - FAILED",
                                 platform::BoxIcon::Error);
        kav::Services().quitRequest = true;
    }
    font->RegisterWith(engine);
    font_ = std::move(font);
}

void cWindowsFont::AddString(const std::string& text, int x, int y) { font_->AddString(text, x, y); }

void cWindowsFont::SetColor(int16_t r, int16_t g, int16_t b, int16_t a) {
    font_->SetColor(ColorARGB(uint32_t(a), uint32_t(r), uint32_t(g), uint32_t(b)));
}

void cWindowsFont::SetPriority(int16_t priority) { font_->SetPriority(priority); }

void cWindowsFont::Draw() {
    ZuRavave* engine = kav::Services().engine.get();
    if (!engine) {
        kav::SetPendingError("cWindowsFont", 39, "Error draw Font");
        return;
    }
    engine->AddObject(font_.get());
}
