// Graphic fonts and text: DkGraphicFont (glyph sprites on FRM pages), the font manager that
// holds them by name, DkText (a laid-out block of glyph sprites) and the script-facing cText
// with the module functions LoadFont, WriteText, IsCharacterSupported and CheckString.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "2d/dk_sprite.h"
#include "2d/text_layout.h"

struct GraphicGlyph {
    VPtr<DkGlyphSprite> sprite;  // page texture and source rectangle
    uint16_t xOffset = 0, yOffset = 0;
    int8_t spacing = 0;
};

class DkGraphicFont {
public:
    // Reads an FNT file (FRM pages, then the glyph table). Empty on failure, reported on the
    // error channel.
    static std::shared_ptr<DkGraphicFont> CreateGraphicFontFromFNT(kav::Reader& read, gfx::Device* device);
    // The device font of an FNT file's data (see LoadFontFile); empty when a page fails.
    static std::shared_ptr<DkGraphicFont> CreateFromData(kav::FontData data, gfx::Device* device);

    const kav::FontMetrics& Metrics() const { return metrics_; }
    const GraphicGlyph* Find(uint16_t code) const;
    bool HasCharacter(uint16_t code) const { return glyphs_.count(code) != 0; }

    uint32_t maxLineWidth = kav::kDefaultMaxLineWidth;
    uint32_t format = kav::FORMAT_CENTER;

private:
    kav::FontMetrics metrics_;
    std::unordered_map<uint16_t, GraphicGlyph> glyphs_;
    std::vector<DkTexturePtr> pages_;
};

class DkText : public VObject {
public:
    void Render(RenderContext& context) override;

    std::vector<VPtr<DkPlacedSprite>> glyphs;
    float x = 0, y = 0, z = 0;
    float hotspotX = 0, hotspotY = 0, hotspotZ = 0;
    float alignX = 0, alignY = 0;
    gfx::Color color = 0xFFFFFFFFu;
    int32_t width = 0, height = 0;
    int32_t marginX = kav::kKeepInsideMargin, marginY = kav::kKeepInsideMargin;
    bool keepInside = true;

private:
    void DrawGlyphRuns(RenderContext& context, gfx::Sprite& sprite);
    std::vector<gfx::Sprite::Quad> runQuads_;
};

class cText {
public:
    cText() = default;
    explicit cText(VPtr<DkText> text) : text_(std::move(text)) {}

    void SetPosition(int x, int y);
    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    void SetHotspot(unsigned horizontal, unsigned vertical);
    int GetWidth() const;
    int GetHeight() const;
    void SetKeepInside(bool keep);
    void SetPriority(unsigned priority);
    void Draw();

    DkText* Text() const { return text_.get(); }

private:
    VPtr<DkText> text_;
};

class cFontManager {
public:
    explicit cFontManager(gfx::Device* device) : device_(device) {}
    bool LoadFont(const std::string& name, const std::string& path);
    // Unknown names set the pending error "Cannot find font named '%s'".
    DkGraphicFont* FindFont(const std::string& name);
    VPtr<DkText> WriteText(const std::string& font, const std::string& text, uint32_t maxWidth, uint32_t format);

private:
    gfx::Device* device_;
    std::map<std::string, std::shared_ptr<DkGraphicFont>> fonts_;
};

namespace kav {

// The engine's one font manager, made after the device (Init) and dropped before the engine
// goes (Quit); it is kept in the services registry.
void CreateFontManager(gfx::Device* device);
void DestroyFontManager();
cFontManager* FontManager();

void LoadFont(const std::string& name, const std::string& path);
cText WriteText(const std::string& font, const std::string& text, uint32_t maxWidth = kDefaultMaxLineWidth,
                uint32_t format = FORMAT_CENTER);
bool IsCharacterSupported(const std::string& font, uint16_t code);
bool CheckString(const std::string& text, const std::string& part);

}  // namespace kav
