// Templates and data objects, driven by the templates: each member takes its values from the
// token stream in order, so text separators and binary lists that span members read alike.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "3d/xfile/x_file.h"
#include "3d/xfile/x_tokens.h"

namespace kav::x {
namespace {

// Caps recursion in ParseObject; top-level objects are depth 0.
constexpr int kMaxDepth = 200;                        // nested data objects

// ASCII lower-casing through unsigned char; template keys and case-insensitive name comparisons
// all go through it.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool IEquals(std::string_view a, std::string_view b) { return a.size() == b.size() && Lower(a) == Lower(b); }

// Thrown anywhere in the parser and caught in ReadXFile, which turns its message into the error
// text.
struct Fail {
    std::string message;
};

// Wording of a token kind for error messages.
const char* Describe(const Token& t) {
    switch (t.kind) {
        case Tok::End: return "the end of the data";
        case Tok::Name: return "a name";
        case Tok::String: return "a string";
        case Tok::Integer: return "an integer";
        case Tok::Float: return "a number";
        case Tok::Guid: return "a GUID";
        case Tok::IntegerList: return "an integer list";
        case Tok::FloatList: return "a float list";
        case Tok::LBrace: return "'{'";
        case Tok::RBrace: return "'}'";
        case Tok::LBracket: return "'['";
        case Tok::RBracket: return "']'";
        case Tok::Semicolon: return "';'";
        case Tok::Comma: return "','";
        case Tok::Template: return "'template'";
        case Tok::Keyword: return "a type keyword";
        default: return "punctuation";
    }
}

// Type keywords, matched without regard to case. "lpstr" reads as STRING, "byte" as UCHAR and
// "ulonglong" as a single DWORD value.
bool MemberTypeFromKeyword(std::string_view word, XMemberType& type) {
    static const std::pair<const char*, XMemberType> kTypes[] = {
        {"word", XMemberType::Word},     {"dword", XMemberType::Dword},     {"float", XMemberType::Float},
        {"double", XMemberType::Double}, {"char", XMemberType::Char},       {"uchar", XMemberType::UChar},
        {"sword", XMemberType::SWord},   {"sdword", XMemberType::SDword},   {"string", XMemberType::String},
        {"lpstr", XMemberType::String},  {"cstring", XMemberType::CString}, {"unicode", XMemberType::Unicode},
        {"byte", XMemberType::UChar},    {"ulonglong", XMemberType::Dword},
    };
    std::string w = Lower(word);
    for (const auto& [name, t] : kTypes)
        if (w == name) return type = t, true;
    return false;
}

// The kinds whose values land in XObject::integers; only a scalar member of one of these can size
// an array.
bool IsInteger(XMemberType t) {
    return t == XMemberType::Word || t == XMemberType::Dword || t == XMemberType::Char || t == XMemberType::UChar ||
           t == XMemberType::SWord || t == XMemberType::SDword;
}

// Recursive descent over a TokenSource with one token of lookahead. templates_ is keyed by
// lower-cased name: it starts with the standard set and grows as each template is declared, so a
// member can only use a type declared before it. byName_ and byGuid_ hold finished objects for
// references. ints_ and floats_ keep binary list values that span several members.
class Parser {
public:
    Parser(TokenSource& tokens, std::map<std::string, std::shared_ptr<const XTemplate>> templates)
        : t_(tokens), templates_(std::move(templates)) {}

    // Stray ';' and ',' between top-level items are skipped. "template" is accepted both as its
    // own token and as a plain name.
    void ParseFile(XFile& file) {
        for (;;) {
            Token tok = Next();
            if (tok.kind == Tok::End) return;
            if (tok.kind == Tok::Semicolon || tok.kind == Tok::Comma) continue;
            if (tok.kind == Tok::Template || (tok.kind == Tok::Name && IEquals(tok.text, "template"))) {
                file.declared.push_back(ParseTemplate());
            } else if (tok.kind == Tok::Name) {
                file.objects.push_back(ParseObject(tok, 0));
            } else {
                Throw(tok, std::string("expected a template or a data object, found ") + Describe(tok));
            }
        }
    }

    // Parses text that may hold only template declarations, as the built-in set does.
    void ParseTemplatesOnly(std::vector<std::shared_ptr<const XTemplate>>& out) {
        for (Token tok = Next(); tok.kind != Tok::End; tok = Next()) {
            if (!(tok.kind == Tok::Name && IEquals(tok.text, "template"))) Throw(tok, "expected 'template'");
            out.push_back(ParseTemplate());
        }
    }

private:
    // Prefixes the message with the token source's description of the token's position.
    [[noreturn]] void Throw(const Token& at, const std::string& message) const {
        throw Fail{t_.Where(at.where) + ": " + message};
    }

    // A peeked token is handed out first. An error token from the source aborts with the source's
    // own text.
    Token Next() {
        if (hasPeek_) {
            hasPeek_ = false;
            return std::move(peek_);
        }
        Token tok = t_.Next();
        if (tok.kind == Tok::Error) throw Fail{tok.text};
        return tok;
    }
    // Fills the single lookahead slot only when it is empty; the token stays there until Next
    // takes it.
    const Token& Peek() {
        if (!hasPeek_) {
            peek_ = Next();
            hasPeek_ = true;
        }
        return peek_;
    }
    Token Expect(Tok kind, const char* what) {
        Token tok = Next();
        if (tok.kind != kind) Throw(tok, std::string("expected ") + what + ", found " + Describe(tok));
        return tok;
    }

    // ---- templates ----

    std::shared_ptr<const XTemplate> ParseTemplate() {
        auto tmpl = std::make_shared<XTemplate>();
        Token name = Expect(Tok::Name, "a template name");
        tmpl->name = name.text;
        Expect(Tok::LBrace, "'{' after the template name");
        // A GUID must follow the opening brace directly.
        tmpl->guid = Expect(Tok::Guid, "the template's GUID").guid;
        for (;;) {
            Token tok = Next();
            if (tok.kind == Tok::RBrace) break;
            // A restriction list ends the template: its closing ']' must be followed by '}'.
            if (tok.kind == Tok::LBracket) {
                ParseRestrictions(*tmpl);
                Expect(Tok::RBrace, "'}' after the template's restrictions");
                break;
            }
            ParseMember(*tmpl, std::move(tok));
        }
        // A template yields values when at least one member does. A member counts unless its
        // struct type has no values or one of its dimensions is a fixed zero; a dimension named
        // after a member counts as possibly nonzero. So "array FLOAT a[0];" alone, or no members
        // at all, leaves hasValues false.
        for (const XMember& m : tmpl->members) {
            bool empty = std::any_of(m.dims.begin(), m.dims.end(),
                                     [](const XMember::Dim& d) { return d.member.empty() && d.size == 0; });
            bool values = m.type == XMemberType::Template ? m.structType->hasValues : true;
            if (values && !empty) tmpl->hasValues = true;
        }
        // The template is registered after its body, so it cannot name itself as a member type; a
        // later declaration with the same lower-cased name replaces the earlier one for later
        // lookups.
        templates_[Lower(tmpl->name)] = tmpl;
        return tmpl;
    }

    // A dot token, or a name made only of dots, makes the template Open, and nothing in the list
    // switches it back. GUIDs in the list are skipped, and other names are kept as the allowed
    // child types.
    void ParseRestrictions(XTemplate& tmpl) {
        tmpl.children = XTemplate::Children::Restricted;
        for (;;) {
            Token tok = Next();
            if (tok.kind == Tok::RBracket) return;
            if (tok.kind == Tok::Dot || (tok.kind == Tok::Name && tok.text.find_first_not_of('.') == std::string::npos)) {
                tmpl.children = XTemplate::Children::Open;
            } else if (tok.kind == Tok::Name) {
                tmpl.allowed.push_back(tok.text);
            } else if (tok.kind != Tok::Comma && tok.kind != Tok::Guid) {
                Throw(tok, std::string("unexpected ") + Describe(tok) + " in the restrictions of template " + tmpl.name);
            }
        }
    }

    // Reads an optional "array", a type (a keyword or an earlier template), an optional name, any
    // number of bracketed sizes and an optional ';'.
    void ParseMember(XTemplate& tmpl, Token tok) {
        XMember m;
        bool array = false;
        if ((tok.kind == Tok::Name || tok.kind == Tok::Keyword) && IEquals(tok.text, "array")) {
            array = true;
            tok = Next();
        }
        if (tok.kind != Tok::Name && tok.kind != Tok::Keyword)
            Throw(tok, std::string("expected a member type in template ") + tmpl.name + ", found " + Describe(tok));
        if (!MemberTypeFromKeyword(tok.text, m.type)) {
            auto it = templates_.find(Lower(tok.text));
            if (it == templates_.end())
                Throw(tok, "template " + tmpl.name + ": unknown member type '" + tok.text + "'");
            m.type = XMemberType::Template;
            m.structType = it->second;
        }
        // The name is optional; an unnamed member can never size an array.
        if (Peek().kind == Tok::Name) m.name = Next().text;
        while (Peek().kind == Tok::LBracket) {
            Next();
            Token d = Next();
            XMember::Dim dim;
            if (d.kind == Tok::Integer) {
                dim.size = d.integer;
            } else if (d.kind == Tok::Name) {
                auto it = std::find_if(tmpl.members.begin(), tmpl.members.end(),
                                       [&](const XMember& e) { return e.name == d.text; });
                if (it == tmpl.members.end() || !IsInteger(it->type) || !it->dims.empty())
                    Throw(d, "template " + tmpl.name + ": array size '" + d.text + "' is not an earlier integer member");
                dim.member = d.text;
            } else {
                Throw(d, "template " + tmpl.name + ": bad array size");
            }
            m.dims.push_back(dim);
            Expect(Tok::RBracket, "']'");
        }
        // "array" needs at least one size; sizes without "array" are still taken as an array.
        if (array && m.dims.empty()) Throw(tok, "template " + tmpl.name + ": array member without a size");
        if (!array && !m.dims.empty()) array = true;
        if (Peek().kind == Tok::Semicolon) Next();
        tmpl.members.push_back(std::move(m));
    }

    // ---- data objects ----

    std::unique_ptr<XObject> ParseObject(const Token& typeTok, int depth) {
        // At depth 201 the nesting is refused, before any lookup or allocation.
        if (depth > kMaxDepth) Throw(typeTok, "data objects nested too deeply");
        auto it = templates_.find(Lower(typeTok.text));
        if (it == templates_.end()) Throw(typeTok, "unknown template '" + typeTok.text + "'");
        auto obj = std::make_unique<XObject>();
        obj->type = typeTok.text;
        obj->tmpl = it->second;
        obj->where = typeTok.where;
        // Records whether where is a line number or a byte offset, depending on the token source.
        obj->whereIsLine = t_.IsText();
        Token tok = Next();
        if (tok.kind == Tok::Name) {
            obj->name = tok.text;
            tok = Next();
        }
        if (tok.kind != Tok::LBrace)
            Throw(tok, std::string("expected '{' to open ") + typeTok.text + ", found " + Describe(tok));
        // Optional object GUID, directly after '{'.
        if (Peek().kind == Tok::Guid) {
            obj->guid = Next().guid;
            obj->hasGuid = true;
        }
        // Names the object in value errors raised while its members, and those of nested template
        // members, are read.
        context_ = obj.get();
        ParseStruct(*obj->tmpl, *obj);
        // Values left in a binary list after the last member are an error; a Vector read from a
        // four-float list leaves one.
        if (!ints_.empty() || !floats_.empty())
            Throw(Peek(), Label(*obj) + ": " + std::to_string(ints_.size() + floats_.size()) +
                              " numbers more than its template takes");
        ParseChildren(*obj, depth);
        // Registered only after its children, so neither the object nor its children can reference
        // it; a repeated name makes later references find the newer object.
        Register(*obj);
        return obj;
    }

    static std::string Label(const XObject& o) {
        return o.name.empty() ? o.type : o.type + " '" + o.name + "'";
    }

    // '{' opens a reference; a name opens a nested object.
    void ParseChildren(XObject& obj, int depth) {
        for (;;) {
            Token tok = Next();
            if (tok.kind == Tok::Semicolon || tok.kind == Tok::Comma) continue;
            if (tok.kind == Tok::RBrace) return;
            if (tok.kind == Tok::LBrace) {
                obj.children.push_back(ParseReference(obj));
            } else if (tok.kind == Tok::Name) {
                CheckChildAllowed(obj, tok);
                XChild c;
                c.object = ParseObject(tok, depth + 1);
                c.target = c.object.get();
                obj.children.push_back(std::move(c));
            } else {
                Throw(tok, Label(obj) + ": expected a child object or '}', found " + Describe(tok));
            }
        }
    }

    // Closed templates take no children, and restricted ones only the listed types, compared
    // without regard to case.
    void CheckChildAllowed(const XObject& obj, const Token& tok) {
        const XTemplate& t = *obj.tmpl;
        if (t.children == XTemplate::Children::Open) return;
        if (t.children == XTemplate::Children::Restricted &&
            std::any_of(t.allowed.begin(), t.allowed.end(), [&](const std::string& a) { return IEquals(a, tok.text); }))
            return;
        Throw(tok, Label(obj) + ": template " + t.name + " takes no child of type " + tok.text);
    }

    // Accepts "{ name }", "{ <guid> }" or "{ name <guid> }"; empty braces are rejected.
    XChild ParseReference(const XObject& parent) {
        XChild c;
        Token tok = Next();
        if (tok.kind == Tok::Name) {
            c.refName = tok.text;
            tok = Next();
        }
        if (tok.kind == Tok::Guid) {
            c.refGuid = tok.guid;
            c.refHasGuid = true;
            tok = Next();
        }
        if (tok.kind != Tok::RBrace || (c.refName.empty() && !c.refHasGuid))
            Throw(tok, Label(parent) + ": bad reference");
        // When a name is given, only the name is looked up. A GUID-only search scans all entries,
        // so the last registered match wins.
        if (!c.refName.empty()) {
            auto it = byName_.find(c.refName);
            if (it != byName_.end()) c.target = it->second;
        } else {
            for (const auto& [g, o] : byGuid_)
                if (g == c.refGuid) c.target = o;
        }
        if (!c.target)
            Throw(tok, Label(parent) + ": reference to an unknown object '" +
                           (c.refName.empty() ? GuidToString(c.refGuid) : c.refName) + "'");
        return c;
    }

    void Register(const XObject& obj) {
        if (!obj.name.empty()) byName_[obj.name] = &obj;
        if (obj.hasGuid) byGuid_.emplace_back(obj.guid, &obj);
    }

    // Member values of one struct (the object's template or a nested template member).
    void ParseStruct(const XTemplate& t, XObject& obj) {
        // Scalar integer values already read in this struct, looked up when a later member's size
        // names them. These are pointers into t.members, which outlives the loop.
        std::vector<std::pair<const std::string*, uint32_t>> sizes;   // earlier integer members
        for (const XMember& m : t.members) {
            uint64_t count = 1;
            // The element count is the product of the sizes, clamped at 2^32 - 1. With nV = 10,
            // "[4][nV]" gives 40.
            for (const XMember::Dim& d : m.dims) {
                uint32_t n = d.size;
                if (!d.member.empty()) {
                    auto it = std::find_if(sizes.begin(), sizes.end(), [&](auto& s) { return *s.first == d.member; });
                    // Sizes are looked up only among this struct's own members; a name not found
                    // gives a count of 0.
                    n = it == sizes.end() ? 0 : it->second;
                }
                count *= n;
                if (count > 0xFFFFFFFFull) count = 0xFFFFFFFFull;
            }
            bool values = m.type != XMemberType::Template || m.structType->hasValues;
            // Members that can carry no values are skipped entirely and consume no tokens.
            if (!values) continue;
            // Every value takes at least one byte of text or one element of a binary list.
            uint64_t room = t_.IsText() ? t_.Remaining() : t_.Remaining() / 4 + ints_.size() + floats_.size();
            if (hasPeek_) room += 1 + peek_.ints.size() + peek_.floats.size();
            if (count > room)
                Throw(Peek(), Label(*context_) + ": " + m.name + " counts " + std::to_string(count) +
                                  " values, more than the data holds");
            for (uint64_t i = 0; i < count; ++i) {
                if (m.type == XMemberType::Template) {
                    // Nested struct values are appended to the same object's lists, flattening
                    // them in template order.
                    ParseStruct(*m.structType, obj);
                } else {
                    ParseScalar(m, obj);
                }
            }
            // Records the value just pushed so later members can use it as a size.
            if (m.dims.empty() && IsInteger(m.type)) sizes.emplace_back(&m.name, obj.integers.back());
        }
    }

    // Skips the ';' and ',' that separate values in text.
    void SkipSeparators() {
        while (Peek().kind == Tok::Semicolon || Peek().kind == Tok::Comma) Next();
    }

    void ParseScalar(const XMember& m, XObject& obj) {
        switch (m.type) {
            case XMemberType::String: {
                SkipSeparators();
                // A string cannot be taken from a numeric list, so buffered numbers at this point
                // are an error.
                if (!ints_.empty() || !floats_.empty() || Peek().kind != Tok::String)
                    Throw(Peek(), Label(*context_) + ": expected a string for " + m.name + ", found " +
                                      Describe(Peek()));
                obj.strings.push_back(Next().text);
                return;
            }
            case XMemberType::Float:
            case XMemberType::Double:
                obj.floats.push_back(FloatValue(m));
                return;
            case XMemberType::CString:
            case XMemberType::Unicode:
                // CSTRING and UNICODE members stop the parse with an error.
                Throw(Peek(), Label(*context_) + ": member " + m.name + " has a type this reader does not support");
            default:
                obj.integers.push_back(IntegerValue(m));
                return;
        }
    }

    // Takes from a buffered integer list first. A pending float list means a type mismatch.
    // Otherwise it takes one integer token, or starts a new non-empty integer list and takes its
    // first value.
    uint32_t IntegerValue(const XMember& m) {
        if (!ints_.empty()) return PopFront(ints_, intsAt_);
        if (!floats_.empty())
            Throw(Peek(), Label(*context_) + ": expected an integer for " + m.name + ", found a float");
        SkipSeparators();
        Token tok = Next();
        if (tok.kind == Tok::Integer) return tok.integer;
        if (tok.kind == Tok::IntegerList && !tok.ints.empty()) {
            ints_ = std::move(tok.ints);
            intsAt_ = 0;
            return PopFront(ints_, intsAt_);
        }
        Throw(tok, Label(*context_) + ": expected an integer for " + m.name + ", found " + Describe(tok));
    }

    double FloatValue(const XMember& m) {
        if (!floats_.empty()) return PopFront(floats_, floatsAt_);
        if (!ints_.empty())
            Throw(Peek(), Label(*context_) + ": expected a float for " + m.name + ", found an integer");
        SkipSeparators();
        Token tok = Next();
        // In text an integer token may fill a FLOAT or DOUBLE member (for example "1;"); in binary
        // only float tokens and float lists may.
        if (tok.kind == Tok::Float || (tok.kind == Tok::Integer && t_.IsText())) return tok.number;
        if (tok.kind == Tok::FloatList && !tok.floats.empty()) {
            floats_ = std::move(tok.floats);
            floatsAt_ = 0;
            return PopFront(floats_, floatsAt_);
        }
        Throw(tok, Label(*context_) + ": expected a number for " + m.name + ", found " + Describe(tok));
    }

    // Advances an index instead of erasing from the front, and clears the vector once its last
    // value is taken, so empty() means nothing is pending. A list of 3 is cleared on its third
    // pop.
    template <class T>
    static T PopFront(std::vector<T>& v, size_t& at) {
        T value = v[at++];
        if (at == v.size()) {
            v.clear();
            at = 0;
        }
        return value;
    }

    TokenSource& t_;
    std::map<std::string, std::shared_ptr<const XTemplate>> templates_;
    std::map<std::string, const XObject*> byName_;
    std::vector<std::pair<Guid, const XObject*>> byGuid_;
    Token peek_;
    bool hasPeek_ = false;
    // Cursor into ints_ for PopFront.
    std::vector<uint32_t> ints_;   // binary list values not taken yet
    size_t intsAt_ = 0;
    std::vector<double> floats_;
    size_t floatsAt_ = 0;
    // Set as each object begins; used only to name the object in errors.
    const XObject* context_ = nullptr;   // the object whose values are being read
};

// The built-in templates in text form, parsed once by StandardTemplates; "[...]" marks a template
// as open to any child.
const char kStandardTemplates[] = R"(
template Header { <3D82AB43-62DA-11CF-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }
template Vector { <3D82AB5E-62DA-11CF-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <F6F23F44-7686-11CF-8F52-0040333594A3> FLOAT u; FLOAT v; }
template Matrix4x4 { <F6F23F45-7686-11CF-8F52-0040333594A3> array FLOAT matrix[16]; }
template ColorRGBA { <35FF44E0-6C7C-11CF-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <D3E16E81-7835-11CF-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630B820-7842-11CF-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }
template Boolean { <537DA6A0-CA37-11D0-941C-0080C80CFA7B> DWORD truefalse; }
template Boolean2d { <4885AE63-78E8-11CF-8F52-0040333594A3> Boolean u; Boolean v; }
template MaterialWrap { <4885AE60-78E8-11CF-8F52-0040333594A3> Boolean u; Boolean v; }
template TextureFilename { <A42790E1-7810-11CF-8F52-0040333594A3> STRING filename; }
template Material { <3D82AB4D-62DA-11CF-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power;
  ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { <3D82AB5F-62DA-11CF-AB39-0020AF71E433> DWORD nFaceVertexIndices;
  array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { <ED1EC5C0-C0A8-11D0-941C-0080C80CFA7B> DWORD nFaceWrapValues;
  array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { <F6F23F40-7686-11CF-8F52-0040333594A3> DWORD nTextureCoords;
  array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { <F6F23F42-7686-11CF-8F52-0040333594A3> DWORD nMaterials; DWORD nFaceIndexes;
  array DWORD faceIndexes[nFaceIndexes]; [Material <3D82AB4D-62DA-11CF-AB39-0020AF71E433>] }
template MeshNormals { <F6F23F43-7686-11CF-8F52-0040333594A3> DWORD nNormals; array Vector normals[nNormals];
  DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { <1630B821-7842-11CF-8F52-0040333594A3> DWORD nVertexColors;
  array IndexedColor vertexColors[nVertexColors]; }
template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices];
  DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { <F6F23F41-7686-11CF-8F52-0040333594A3> Matrix4x4 frameMatrix; }
template Frame { <3D82AB46-62DA-11CF-AB39-0020AF71E433> [...] }
template FloatKeys { <10DD46A9-775B-11CF-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <F406B180-7B3B-11CF-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }
template AnimationKey { <10DD46A8-775B-11CF-8F52-0040333594A3> DWORD keyType; DWORD nKeys;
  array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { <E2BF56C0-840F-11CF-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }
template Animation { <3D82AB4F-62DA-11CF-AB39-0020AF71E433> [...] }
template AnimationSet { <3D82AB50-62DA-11CF-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11CF-AB39-0020AF71E433>] }
template AnimTicksPerSecond { <9E415A43-7BA6-4A73-8743-B73D47E88476> DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { <3CF169CE-FF7C-44AB-93C0-F78F62D172E2> WORD nMaxSkinWeightsPerVertex;
  WORD nMaxSkinWeightsPerFace; WORD nBones; }
template SkinWeights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB> STRING transformNodeName; DWORD nWeights;
  array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template VertexDuplicationIndices { <B8D65549-D7C9-4995-89CF-53A9A8B031E3> DWORD nIndices;
  DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template FVFData { <B6E70A0E-8EF9-4E83-94AD-ECC8B0C04897> DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { <F752461C-1E23-48F6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage;
  DWORD UsageIndex; }
template DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> DWORD nElements; array VertexElement Elements[nElements];
  DWORD nDWords; array DWORD data[nDWords]; }
template EffectFloats { <F1CFE2B3-0DE3-4E28-AFA1-155A750A282D> DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectString { <D55B097E-BDB6-4C52-B03D-6051C89D0E42> STRING Value; }
template EffectDWord { <622C0ED0-956E-4DA9-908A-2AF94F3CE716> DWORD Value; }
template EffectParamFloats { <3014B9A0-62F5-478C-9B86-E4AC9F4E418B> STRING ParamName; DWORD nFloats;
  array FLOAT Floats[nFloats]; }
template EffectParamString { <1DBC4C88-94C1-46EE-9076-2C28818C9481> STRING ParamName; STRING Value; }
template EffectParamDWord { <E13963BC-AE51-4C5D-B00F-CFA3A9D97CE5> STRING ParamName; DWORD Value; }
template EffectInstance { <E331F7E4-0559-4CC2-8E99-1CEC1657928F> STRING EffectFilename; [...] }
)";

// Each file gets a fresh copy of the map, so templates one file declares are not visible to the
// next.
std::map<std::string, std::shared_ptr<const XTemplate>> StandardTemplateMap() {
    std::map<std::string, std::shared_ptr<const XTemplate>> map;
    for (const auto& t : StandardTemplates()) map[Lower(t->name)] = t;
    return map;
}

// The fixed 16-byte header is "xof ", then 4 bytes of version, 4 of format and 4 of float size, as
// in "xof 0303txt 0032".
bool ReadHeader(std::string_view data, XFile& out, std::string& error) {
    if (data.size() < 16) {
        error = "not an X file: " + std::to_string(data.size()) + " bytes, shorter than the 16-byte header";
        return false;
    }
    if (data.substr(0, 4) != "xof ") {
        error = "not an X file: the header does not start with \"xof \"";
        return false;
    }
    std::string_view version = data.substr(4, 4), format = data.substr(8, 4), bits = data.substr(12, 4);
    if (version != "0302" && version != "0303") {
        error = "X file version " + std::string(version) + " (this reader takes 0302 and 0303)";
        return false;
    }
    out.major = 3;
    // The minor version is the last digit, so "0302" gives 2.
    out.minor = version[3] - '0';
    if (format == "txt ") out.format = XFormat::Text;
    else if (format == "bin ") out.format = XFormat::Binary;
    else if (format == "tzip") out.format = XFormat::TextCompressed;
    else if (format == "bzip") out.format = XFormat::BinaryCompressed;
    else {
        error = "unknown X file format '" + std::string(format) + "' (txt, bin, tzip or bzip)";
        return false;
    }
    if (bits == "0032") out.floatBits = 32;
    else if (bits == "0064") out.floatBits = 64;
    else {
        error = "unknown float size '" + std::string(bits) + "' in the X file header (0032 or 0064)";
        return false;
    }
    return true;
}

}  // namespace

// Searches nested and referenced children alike, by the type as the file spells it and without
// regard to case, and returns the first match.
const XObject* XObject::Child(std::string_view type) const {
    for (const XChild& c : children)
        if (c.target && IEquals(c.target->type, type)) return c.target;
    return nullptr;
}

const std::vector<std::shared_ptr<const XTemplate>>& StandardTemplates() {
    // A function-local static, built once on first use. The parser starts with an empty map, so
    // each built-in template can use only types declared above it in the text.
    static const std::vector<std::shared_ptr<const XTemplate>> templates = [] {
        std::vector<std::shared_ptr<const XTemplate>> list;
        TextTokens tokens(kStandardTemplates);
        Parser parser(tokens, {});
        parser.ParseTemplatesOnly(list);
        return list;
    }();
    return templates;
}

bool ReadXFile(std::string_view data, XFile& out, std::string& error) {
    // out is cleared first and filled only on success, so every failure leaves it empty.
    out = XFile{};
    XFile file;
    if (!ReadHeader(data, file, error)) return false;
    std::string inflated;
    std::string_view body = data.substr(16);
    if (file.format == XFormat::TextCompressed || file.format == XFormat::BinaryCompressed) {
        if (!InflateMsZip(body, inflated, error)) return false;
        // body then views the local inflated buffer, which must outlive the token source reading
        // it.
        body = inflated;
    }
    try {
        if (file.format == XFormat::Text || file.format == XFormat::TextCompressed) {
            TextTokens tokens(body);
            Parser(tokens, StandardTemplateMap()).ParseFile(file);
        } else {
            BinaryTokens tokens(body, file.floatBits, 16);
            Parser(tokens, StandardTemplateMap()).ParseFile(file);
        }
    } catch (const Fail& f) {
        error = f.message;
        return false;
    }
    out = std::move(file);
    return true;
}

bool ReadXFile(Reader& read, uint32_t length, XFile& out, std::string& error) {
    // Read in pieces: a damaged length must not allocate more than the stream really holds.
    std::string data;
    while (data.size() < length) {
        // At most 64 KiB per piece, so the cast to int32_t below never truncates.
        size_t piece = std::min<size_t>(length - data.size(), 1 << 16);
        const size_t at = data.size();
        data.resize(at + piece);
        if (!ReadExact(read, data.data() + at, int32_t(piece))) {
            error = "X data cut short: the stream ends before its " + std::to_string(length) + " bytes";
            out = XFile{};
            return false;
        }
    }
    return ReadXFile(data, out, error);
}

}  // namespace kav::x
