// Bindings of the 2D presentation: text and fonts, window fonts, fades and solid rectangles.
#include "2d/c_solid_rect.h"
#include "2d/dk_text.h"
#include "2d/dk_windows_font.h"
#include "frame/binding/table.h"

namespace {

using kav::bind::Table;

// Registers the free text functions under the names scripts call, then the cText class.
void BindText(Table& t) {
    t.def("CheckString", [](const char* text, const char* part) { return kav::CheckString(text, part); });
    t.def("LoadFont", [](const char* name, const char* path) { kav::LoadFont(name, path); });
    // The three lambdas give scripts the two-, three- and four-argument forms of kav::WriteText,
    // so maxWidth and format are optional.
    t.def("WriteText",
          [](const char* font, const char* text) { return kav::WriteText(font, text); },
          [](const char* font, const char* text, unsigned maxWidth) { return kav::WriteText(font, text, maxWidth); },
          [](const char* font, const char* text, unsigned maxWidth, unsigned format) {
              return kav::WriteText(font, text, maxWidth, format);
          });
    // The character code is taken as an unsigned short.
    t.def("IsCharacterSupported",
          [](const char* font, unsigned short code) { return kav::IsCharacterSupported(font, code); });

    // cText objects are made through kav::bind::New. SetColor has a form without alpha and one
    // with it, and the other methods bind the members directly.
    t.cls<cText>("cText")
        .ctor(&kav::bind::New<cText>)
        .method("SetPosition", &cText::SetPosition)
        .method("SetColor",
                [](cText* s, unsigned char r, unsigned char g, unsigned char b) { s->SetColor(r, g, b); },
                [](cText* s, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                    s->SetColor(r, g, b, a);
                })
        .method("Draw", &cText::Draw)
        .method("SetPriority", &cText::SetPriority)
        .method("SetHotspot", &cText::SetHotspot)
        .method("GetWidth", &cText::GetWidth)
        .method("GetHeight", &cText::GetHeight)
        .method("SetKeepInside", &cText::SetKeepInside)
        .refusePickling("cFontManager", 38);
}

// A cWindowsFont is built from a face name plus width and height. AddString takes the text and its
// x and y position.
void BindWindowsFont(Table& t) {
    t.cls<cWindowsFont>("cWindowsFont")
        .ctor([](const char* face, int width, int height) { return new cWindowsFont(face, width, height); })
        .method("AddString", [](cWindowsFont* f, const char* text, int x, int y) { f->AddString(text, x, y); })
        .method("SetPriority", &cWindowsFont::SetPriority)
        .method("Draw", &cWindowsFont::Draw)
        .method("SetColor", &cWindowsFont::SetColor);
}

void BindFadeAndRect(Table& t) {
    // A fade that could not load its mask leaves the pending error; the wrapper raises it and
    // the script gets no object.
    t.cls<cFade>("cFade")
        .ctor([](const char* file, const char* mask) { return new cFade(file, mask); })
        .method("SetPriority", &cFade::SetPriority)
        .method("Draw", &cFade::Draw)
        .method("SetState", &cFade::SetState)
        .refusePickling("cFade", 29);

    // SetPosition accepts an optional trailing z. Without it, the header's default of 0 is used.
    t.cls<cSolidRect>("cSolidRect")
        .ctor(&kav::bind::New<cSolidRect>)
        .method("SetPosition",
                [](cSolidRect* r, unsigned x, unsigned y, unsigned w, unsigned h) { r->SetPosition(x, y, w, h); },
                [](cSolidRect* r, unsigned x, unsigned y, unsigned w, unsigned h, float z) {
                    r->SetPosition(x, y, w, h, z);
                })
        .method("SetColor", &cSolidRect::SetColor)
        .method("SetPriority", &cSolidRect::SetPriority)
        .method("Draw", &cSolidRect::Draw)
        .refusePickling("cSolidRect", 20);
}

// Exports the hotspot and format values under the same names they have in kav, so scripts can pass
// them to SetHotspot and to WriteText's format argument.
void BindConstants(Table& t) {
    t.constant("cText_HOTSPOT_LEFT", kav::cText_HOTSPOT_LEFT);
    t.constant("cText_HOTSPOT_CENTER", kav::cText_HOTSPOT_CENTER);
    t.constant("cText_HOTSPOT_RIGHT", kav::cText_HOTSPOT_RIGHT);
    t.constant("cText_HOTSPOT_TOP", kav::cText_HOTSPOT_TOP);
    t.constant("cText_HOTSPOT_BOTTOM", kav::cText_HOTSPOT_BOTTOM);
    t.constant("FORMAT_CENTER", kav::FORMAT_CENTER);
    t.constant("FORMAT_LEFT", kav::FORMAT_LEFT);
    t.constant("FORMAT_RIGHT", kav::FORMAT_RIGHT);
    t.constant("FORMAT_JUSTIFIED", kav::FORMAT_JUSTIFIED);
}

}  // namespace

// Fills the 2d table that the macro supplies as table: constants first, then the text,
// window-font, and fade and rectangle bindings.
KAV_BIND_TABLE(2d) {
    BindConstants(table);
    BindText(table);
    BindWindowsFont(table);
    BindFadeAndRect(table);
}
