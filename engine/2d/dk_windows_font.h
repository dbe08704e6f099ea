// Window fonts: strings drawn with a system font (the development console uses them). The face
// is found through fontconfig and rasterised with FreeType into a glyph atlas on the device;
// the atlas is a device object, dropped on device loss and rebuilt after the reset.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "2d/dk_texture.h"
#include "render/camera.h"
#include "render/vobject.h"
#include "render/zuravave.h"

struct FontDescription {
    int32_t height = 0, width = 0;
    int32_t escapement = 0, orientation = 0;
    int32_t weight = 800;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charSet = 1;  // default character set
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName;
};

class DkWindowsFont : public VObject, public DeviceObjectClient {
public:
    DkWindowsFont(const std::string& faceName, int32_t width, int32_t height);
    ~DkWindowsFont() override;

    // Makes the font object on the device; false when no face could be opened.
    bool Create(gfx::Device* device);
    bool HasFont() const { return face_ != nullptr; }
    // The font file the face name resolved to.
    const std::string& FontFile() const { return file_; }
    int32_t LineHeight() const { return lineHeight_; }

    void AddString(const std::string& text, int32_t x, int32_t y);
    size_t QueuedCount() const { return queue_.size(); }
    void SetColor(gfx::Color color) { color_ = color; }
    gfx::Color GetColor() const { return color_; }

    void Render(RenderContext& context) override;
    void OnLostDevice() override;
    void OnResetDevice(gfx::Device* device) override;

    // Register with (and later leave) an engine's device-reset list.
    void RegisterWith(const std::shared_ptr<ZuRavave>& engine);

private:
    struct CachedGlyph {
        int32_t x = 0, y = 0, w = 0, h = 0;   // atlas cell
        int32_t left = 0, top = 0;            // bitmap offset from the pen and the baseline
        int32_t advance = 0;
    };
    struct QueuedString {
        std::string text;
        int32_t x, y;
    };
    bool OpenFace();
    bool CreateAtlas(gfx::Device* device);
    const CachedGlyph* Glyph(uint32_t codePoint);
    bool Upload();
    void ClearAtlas();
    void DrawString(RenderContext& context, const QueuedString& s);

    FontDescription description_;
    struct FaceDeleter { void operator()(void* face) const; };
    std::unique_ptr<void, FaceDeleter> faceOwner_;
    void* face_ = nullptr;  // FT_Face
    std::string file_;
    int32_t lineHeight_ = 0, ascent_ = 0;
    gfx::Color color_ = 0xFF000000u;
    std::vector<QueuedString> queue_;

    // The atlas: a CPU copy (A8L8: luminance 255, alpha = coverage) and its device texture.
    static constexpr int32_t kAtlasSize = 512;
    std::vector<uint8_t> atlasBytes_;
    DkTexturePtr atlas_;
    bool atlasDirty_ = false;
    uint32_t generation_ = 0;
    int32_t shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::unordered_map<uint32_t, CachedGlyph> glyphs_;
    std::weak_ptr<ZuRavave> engine_;
};

// The script class.
class cWindowsFont {
public:
    cWindowsFont(const std::string& faceName, int width, int height);
    bool Ok() const { return font_.get() != nullptr; }
    void AddString(const std::string& text, int x, int y);
    void SetColor(int16_t r, int16_t g, int16_t b, int16_t a);
    void SetPriority(int16_t priority);
    void Draw();

    DkWindowsFont* Font() const { return font_.get(); }

private:
    VPtr<DkWindowsFont> font_;
};
