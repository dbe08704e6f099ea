// ReadFnt over a damaged FNT file: a font comes out whole or not at all.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "2d/graphic_font_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::Reader read =
        kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data), size));
    auto font = kav::ReadFnt(read, kav::ImageLoadOptions{});
    if (!font) return 0;
    // Every glyph must lie on a page the bank has.
    for (const auto& [code, glyph] : font->metrics.glyphs)
        if (glyph.page >= font->pages.size()) std::abort();
    return 0;
}
