/*
 * Builds graphic fonts from FNT data by turning each page into a texture and giving every glyph
 * code a sprite that shows its rectangle of a page. cFontManager keeps fonts by name and lays text
 * out into a DkText block of placed glyph sprites, copying each glyph's page and rectangle.
 * DkText::Render stacks the alignment, position, hotspot and optional keep-inside shift, then
 * draws one run per page through the sprite helper, or draws each glyph alone when Begin fails.
 * cText wraps a block for scripts, and every setter does nothing without one. The module functions
 * reach the manager through the services registry and report failures as pending errors.
 */
#include "2d/dk_text.h"

#include <new>

#include "frame/diagnostics.h"
#include "core/services.h"

using namespace gfx;

// --- DkGraphicFont ---

namespace {
kav::ImageLoadOptions FontLoadOptions(Device* device) {
    kav::ImageLoadOptions options;
    options.alphaTextureFormat = kav::AlphaTextureFormat(device);
    return options;
}
}  // namespace

std::shared_ptr<DkGraphicFont> DkGraphicFont::CreateGraphicFontFromFNT(kav::Reader& read, Device* device) {
    std::optional<kav::FontData> data = kav::ReadFnt(read, FontLoadOptions(device));
    // A read failure gives an empty pointer rather than a font.
    return data ? CreateFromData(std::move(*data), device) : nullptr;
}

std::shared_ptr<DkGraphicFont> DkGraphicFont::CreateFromData(kav::FontData data, Device* device) {
    auto font = std::make_shared<DkGraphicFont>();
    font->pages_.reserve(data.pages.size());
    for (const kav::CpuImage& page : data.pages) {
        DkTexturePtr texture = kav::CreateFromCpuImage(device, page);
        // One page that fails to become a texture drops the whole font, including the pages
        // already made.
        if (!texture) return nullptr;
        font->pages_.push_back(std::move(texture));
    }
    font->metrics_ = std::move(data.metrics);
    for (const auto& [code, g] : font->metrics_.glyphs) {
        const DkTexturePtr& page = font->pages_[g.page];  // pages checked by the reader
        // The glyph's pixel rectangle turned into texture coordinates of its page, using the
        // page's size.
        const kav::Glyph::SourceRect r = g.TexCoords(page->Width(), page->Height());
        GraphicGlyph glyph;
        glyph.sprite = VPtr<DkGlyphSprite>(new DkGlyphSprite);
        // SetTexture resets the source rectangle to the whole page, so SetSourceRect has to come
        // after it.
        glyph.sprite->SetTexture(page);
        glyph.sprite->SetSourceRect(r.uMin, r.vMin, r.uMax, r.vMax);
        glyph.xOffset = g.xOffset;
        glyph.yOffset = g.yOffset;
        glyph.spacing = g.spacing;
        font->glyphs_[code] = std::move(glyph);
    }
    return font;
}

const GraphicGlyph* DkGraphicFont::Find(uint16_t code) const {
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
}

// --- DkText ---

void DkText::Render(RenderContext& context) {
    MatrixStack& stack = *context.matrixStack;
    // Balanced by the Pop at the end. The four translations add up: alignX + x + hotspotX, plus
    // the shift when one is applied.
    stack.Push();
    stack.MultMatrixLocal(MatrixTranslation(alignX, alignY, 0));
    stack.MultMatrixLocal(MatrixTranslation(x, y, z));
    stack.MultMatrixLocal(MatrixTranslation(hotspotX, hotspotY, hotspotZ));
    if (keepInside) {
        const PresentParameters& screen = context.engine->PresentParams();
        // The shift is whatever moves the block, with its margins, back inside the back buffer.
        const kav::TextOffset shift =
            kav::KeepInsideShift(x, y, {hotspotX, hotspotY}, width, height, marginX, marginY,
                                 int32_t(screen.backBufferWidth), int32_t(screen.backBufferHeight));
        stack.MultMatrixLocal(MatrixTranslation(shift.x, shift.y, 0));
    }
    Sprite* sprite = context.engine->GetSprite();
    // Both branches draw in the block's colour; the fallback lets each glyph sprite place and draw
    // itself.
    const bool begun = sprite && !Failed(sprite->Begin());
    if (begun) {
        DrawGlyphRuns(context, *sprite);
        sprite->End();
    } else {
        for (const VPtr<DkPlacedSprite>& glyph : glyphs) glyph->RenderWithColor(context, color);
    }
    stack.Pop();
}

// Each glyph as its own sprite would draw it (blending chosen by its page, placed by its
// position on top of the block's matrix), but the glyphs of one page in a row go to the
// sprite helper as one run.
void DkText::DrawGlyphRuns(RenderContext& context, Sprite& sprite) {
    Device* device = context.engine->GetDevice();
    const Matrix& top = context.matrixStack->Top();
    const float offsetX = context.engine->RenderOffsetX(), offsetY = context.engine->RenderOffsetY();
    const DkTexture* page = nullptr;
    // Sends the pending quads, which all share `page`, as one draw. The list is cleared even after
    // a failure, so the next page starts fresh.
    auto drawRun = [&] {
        if (runQuads_.empty()) return;
        const Result r = sprite.DrawTransformRun(page->Get(), runQuads_.data(), uint32_t(runQuads_.size()), color);
        if (Failed(r))
            kav::WarningMessage("DkText::Render: sprite->DrawTransformRun failed with code %s", ResultName(r));
        runQuads_.clear();
    };
    for (const VPtr<DkPlacedSprite>& glyph : glyphs) {
        const SpriteSource& source = glyph->Source();
        // The run is not flushed here, so glyphs on either side of a skipped one can still share a
        // run.
        if (!source.texture || !source.texture->Get()) continue;  // a sprite draws nothing then
        if (source.texture.get() != page) {
            drawRun();
            page = source.texture.get();
            // Blending is chosen once per page change, before that page's run is drawn.
            BP_Auto::Apply(device, source);
        }
        // Glyph translation first, then the block's matrix; the render offset is then added as
        // DP_D3DXSprite::Draw does.
        Matrix m = MatrixTranslation(glyph->x, glyph->y, glyph->z) * top;
        m.m[3][0] += offsetX;
        m.m[3][1] += offsetY;
        runQuads_.push_back({SpritePixelRect(source), m});
    }
    drawRun();
}

// --- cText ---

void cText::SetPosition(int px, int py) {
    if (!text_) return;
    text_->x = float(px);
    text_->y = float(py);
    // Script positions are whole pixels, and depth is always reset to 0.
    text_->z = 0;
}

void cText::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (text_) text_->color = ColorARGB(a, r, g, b);
}

void cText::SetHotspot(unsigned horizontal, unsigned vertical) {
    if (!text_) return;
    // Uses the block's laid-out size, so the hotspot follows the width and height from WriteText.
    const kav::TextOffset o = kav::HotspotOffset(horizontal, vertical, text_->width, text_->height);
    text_->hotspotX = o.x;
    text_->hotspotY = o.y;
    text_->hotspotZ = 0;
}

int cText::GetWidth() const { return text_ ? text_->width : 0; }
int cText::GetHeight() const { return text_ ? text_->height : 0; }
void cText::SetKeepInside(bool keep) { if (text_) text_->keepInside = keep; }
void cText::SetPriority(unsigned priority) { if (text_) text_->SetPriority(short(priority)); }

void cText::Draw() {
    ZuRavave* engine = kav::Services().engine.get();
    if (text_ && engine) engine->AddObject(text_.get());
}

// --- cFontManager ---

bool cFontManager::LoadFont(const std::string& name, const std::string& path) {
    kav::FontFileResult file = kav::LoadFontFile(path, FontLoadOptions(device_));
    if (file.fileMissing) {
        // A missing file is the only failure that records its own error here; other failures only
        // return false.
        kav::SetPendingError("cfontmanager", 23, file.message);
        return false;
    }
    if (!file.font) return false;
    std::shared_ptr<DkGraphicFont> font = DkGraphicFont::CreateFromData(std::move(*file.font), device_);
    if (!font) return false;
    // A name already in use is replaced by the new font.
    fonts_[name] = std::move(font);
    return true;
}

DkGraphicFont* cFontManager::FindFont(const std::string& name) {
    auto it = fonts_.find(name);
    if (it != fonts_.end()) return it->second.get();
    kav::SetPendingError("cfontmanager", 89, "Cannot find font named '" + name + "'");
    return nullptr;
}

VPtr<DkText> cFontManager::WriteText(const std::string& fontName, const std::string& text, uint32_t maxWidth,
                                     uint32_t format) {
    DkGraphicFont* font = FindFont(fontName);
    if (!font) return {};
    // The font keeps the settings of the latest call.
    font->maxLineWidth = maxWidth;
    font->format = format;
    VPtr<DkText> block;
    try {
        // Only std::bad_alloc is caught below; any other exception leaves this function.
        const kav::TextLayout layout = kav::LayoutText(font->Metrics(), kav::TextCodes(text), maxWidth, format);
        block = VPtr<DkText>(new DkText);
        block->glyphs.reserve(layout.glyphs.size());
        for (const kav::PlacedGlyph& placed : layout.glyphs) {
            const GraphicGlyph* glyph = font->Find(placed.code);
            VPtr<DkPlacedSprite> sprite(new DkPlacedSprite);
            // Copies the page and rectangle of the font's glyph sprite; as above, SetTexture must
            // come before SetSourceRect.
            sprite->SetTexture(glyph->sprite->GetTexture());
            const SpriteSource& s = glyph->sprite->Source();
            sprite->SetSourceRect(s.uMin, s.vMin, s.uMax, s.vMax);
            sprite->SetPosition(placed.x, placed.y, 0);
            block->glyphs.push_back(std::move(sprite));
        }
        block->width = layout.width;
        block->height = layout.height;
        block->alignX = layout.alignOffsetX;
        block->alignY = layout.alignOffsetY;
    } catch (const std::bad_alloc&) {
        block.reset();
    }
    if (!block) {
        kav::SetPendingError("cfontmanager", 109, "Cannot format this text: " + text);
        return {};
    }
    // Every new block gets priority 4 until a script changes it.
    block->SetPriority(4);
    return block;
}

// --- module functions ---

namespace kav {

void CreateFontManager(Device* device) { Services().fontManager = std::make_shared<cFontManager>(device); }
void DestroyFontManager() { Services().fontManager.reset(); }
cFontManager* FontManager() { return Services().fontManager.get(); }

void LoadFont(const std::string& name, const std::string& path) {
    cFontManager* manager = FontManager();
    // Counting errors before the load lets the failure branch tell whether this call recorded one.
    const unsigned long errors = ErrorCount();
    // Every failure ends with this text, also after a missing file reported its own; the
    // reason the loader wrote goes with it, so the one message names the file and the fault.
    if (!manager || !manager->LoadFont(name, path)) {
        std::string text = "Cannot load font " + path;
        if (ErrorCount() != errors) text += ": " + LastErrorText();
        SetPendingError("Kavorin", 441, text);
    }
}

cText WriteText(const std::string& font, const std::string& text, uint32_t maxWidth, uint32_t format) {
    cFontManager* manager = FontManager();
    // With no manager the unknown-font error is reported, and the empty cText ignores every call.
    if (!manager) {
        SetPendingError("cfontmanager", 89, "Cannot find font named '" + font + "'");
        return cText();
    }
    return cText(manager->WriteText(font, text, maxWidth, format));
}

bool IsCharacterSupported(const std::string& font, uint16_t code) {
    cFontManager* manager = FontManager();
    DkGraphicFont* f = manager ? manager->FindFont(font) : nullptr;
    // FindFont reports an unknown name itself, so this line covers only the case with no manager.
    if (!manager) SetPendingError("cfontmanager", 89, "Cannot find font named '" + font + "'");
    return f && f->HasCharacter(code);
}

// An empty `part` is always found, because find returns 0 for it.
bool CheckString(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kav
