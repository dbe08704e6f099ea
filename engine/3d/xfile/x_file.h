// X files as stored: the header, the templates a file declares, and a tree of data objects that
// keeps every member value in template order, whatever the template (known or declared by the
// file). Text, binary and MSZIP-compressed files, 0302 and 0303, 32- and 64-bit floats all read
// into the same records; nothing is converted (no axis flip, no v flip, no winding change).
//
// A damaged file gives false and one message naming what is wrong and where ("line 12: ..." for
// text, "byte 345: ..." for binary, counted in the inflated data for compressed files). Counts
// are checked against the data that is left before anything is allocated for them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/reader.h"

namespace kav::x {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid&) const = default;
};
// "3D82AB43-62DA-11CF-AB39-0020AF71E433" (upper case, no braces).
std::string GuidToString(const Guid& g);

enum class XFormat { Text, Binary, TextCompressed, BinaryCompressed };

// Member types of a template. Integer kinds all hold one 32-bit value each.
enum class XMemberType { Word, Dword, Float, Double, Char, UChar, SWord, SDword, String, CString,
                         Unicode, Template };

struct XTemplate;

struct XMember {
    XMemberType type = XMemberType::Dword;
    std::shared_ptr<const XTemplate> structType;   // for XMemberType::Template
    std::string name;
    // Array dimensions: a fixed size, or the name of an earlier integer member.
    struct Dim {
        uint32_t size = 0;
        std::string member;
    };
    std::vector<Dim> dims;   // empty: not an array
};

struct XTemplate {
    enum class Children { Closed, Open, Restricted };
    std::string name;
    Guid guid;
    std::vector<XMember> members;
    Children children = Children::Closed;
    std::vector<std::string> allowed;   // for Restricted: the child template names
    // False when no value of this template can come from the data (no members, or only empty
    // structs and zero-sized arrays): arrays of it are not read element by element.
    bool hasValues = false;
};

struct XObject;

// A child of a data object: a nested object, or a reference to an earlier one.
struct XChild {
    std::unique_ptr<XObject> object;   // null for a reference
    std::string refName;               // reference: the name given (may be empty)
    Guid refGuid;
    bool refHasGuid = false;
    const XObject* target = nullptr;   // the object itself, or the referenced one
};

struct XObject {
    std::string type;   // template name as the file spells it
    std::shared_ptr<const XTemplate> tmpl;
    std::string name;   // may be empty
    Guid guid;
    bool hasGuid = false;
    // Member values in template order, one list per kind: every integer member (WORD ... SDWORD,
    // CHAR, UCHAR) in `integers`, every FLOAT or DOUBLE in `floats`, every STRING in `strings`.
    std::vector<uint32_t> integers;
    std::vector<double> floats;
    std::vector<std::string> strings;
    std::vector<XChild> children;
    uint32_t where = 0;   // line (text) or byte offset (binary) where the object starts
    bool whereIsLine = true;

    // The first nested or referenced child of the given template (case-insensitive), or null.
    const XObject* Child(std::string_view type) const;
};

struct XFile {
    int major = 3, minor = 3;
    XFormat format = XFormat::Text;
    int floatBits = 32;
    std::vector<std::shared_ptr<const XTemplate>> declared;   // templates the file declares
    std::vector<std::unique_ptr<XObject>> objects;            // top-level data objects
};

// Reads X data held in memory. On failure `error` names the fault and `out` is left empty.
bool ReadXFile(std::string_view data, XFile& out, std::string& error);
// Reads `length` bytes of X data from a reader (the MSH body's X block).
bool ReadXFile(Reader& read, uint32_t length, XFile& out, std::string& error);

// The standard templates every file may use without declaring them.
const std::vector<std::shared_ptr<const XTemplate>>& StandardTemplates();

// MSZIP payload after the 16-byte header (total size, then size/CK/deflate blocks) into the
// inflated data, which does not repeat the header. Exposed for tests.
bool InflateMsZip(std::string_view payload, std::string& out, std::string& error);

}  // namespace kav::x
