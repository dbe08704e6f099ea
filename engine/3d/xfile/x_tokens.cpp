/*
 * Splits X file data into Tokens, one per Next call, in two forms. TextTokens scans characters and
 * tracks a line number for error positions. BinaryTokens decodes 16-bit token ids with their
 * payloads and reports byte offsets. Both return an Error-kind token with a positioned message
 * instead of throwing, and a default-constructed token once the data is used up. Text GUIDs are
 * parsed into the same Guid fields the binary form copies raw, and GuidToString prints them back.
 */
#include "3d/xfile/x_tokens.h"

#include <charconv>
#include <cstring>

namespace kav::x {
namespace {

// '\0' counts as space, so stray zero bytes are skipped like blanks.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0'; }
// strchr also matches the string's own terminator, so '\0' is excluded explicitly.
bool IsPunct(char c) { return std::strchr("{}[]()<>,;\"", c) != nullptr && c != '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty input fails; the callers pass at most 12 digits, so the 64-bit value cannot overflow.
bool ParseHex(std::string_view s, uint64_t& v) {
    v = 0;
    for (char c : s) {
        int h = HexValue(c);
        if (h < 0) return false;
        v = v * 16 + h;
    }
    return !s.empty();
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
bool ParseGuid(std::string_view s, Guid& g) {
    // Only the dashed 8-4-4-4-12 form of exactly 36 characters is accepted.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    uint64_t a, b, c, d, e;
    if (!ParseHex(s.substr(0, 8), a) || !ParseHex(s.substr(9, 4), b) || !ParseHex(s.substr(14, 4), c) ||
        !ParseHex(s.substr(19, 4), d) || !ParseHex(s.substr(24, 12), e))
        return false;
    g.data1 = uint32_t(a);
    g.data2 = uint16_t(b);
    g.data3 = uint16_t(c);
    // The fourth group fills data4[0..1] high byte first, e.g. "ABCD" gives 0xAB then 0xCD; the
    // last 12 digits fill data4[2..7] the same way.
    g.data4[0] = uint8_t(d >> 8);
    g.data4[1] = uint8_t(d);
    for (int i = 0; i < 6; ++i) g.data4[2 + i] = uint8_t(e >> (8 * (5 - i)));
    return true;
}

// Length of the numeral at the start of s ([-+]digits[.digits][e[-+]digits]), 0 if none.
size_t NumeralLength(std::string_view s, bool& isFloat) {
    // For example "-12" gives 3, "1.5e3" gives 5 and a float, "1e" gives 1 since an exponent needs
    // digits, and "-" or "." give 0.
    size_t i = 0;
    isFloat = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        isFloat = true;
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // A sign or point with no digits is no numeral.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        size_t e = j;
        while (j < s.size() && IsDigit(s[j])) ++j;
        if (j > e) {
            isFloat = true;
            i = j;
        }
    }
    return i;
}

}  // namespace

std::string GuidToString(const Guid& g) {
    char buf[40];
    // Upper-case hex in the same 8-4-4-4-12 layout ParseGuid reads; the 36 characters and
    // terminator fit buf.
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                  g.data4[6], g.data4[7]);
    return buf;
}

// ---- text -------------------------------------------------------------------------------------

std::string TextTokens::Where(uint32_t where) const { return "line " + std::to_string(where); }

Token TextTokens::Error(std::string message) const {
    Token t;
    t.kind = Tok::Error;
    t.text = "line " + std::to_string(line_) + ": " + message;
    t.where = line_;
    return t;
}

// A comment runs to the newline without consuming it, so the next pass counts that line.
void TextTokens::SkipSpaceAndComments() {
    while (p_ < d_.size()) {
        char c = d_[p_];
        if (c == '\n') {
            ++line_;
            ++p_;
        } else if (IsSpace(c)) {
            ++p_;
        } else if (c == '#' || (c == '/' && p_ + 1 < d_.size() && d_[p_ + 1] == '/')) {
            while (p_ < d_.size() && d_[p_] != '\n') ++p_;
        } else {
            break;
        }
    }
}

Token TextTokens::Next() {
    SkipSpaceAndComments();
    Token t;
    // Set after skipping so the token reports the line it starts on.
    t.where = line_;
    // At the end of data the default token is returned.
    if (p_ >= d_.size()) return t;
    char c = d_[p_];
    switch (c) {
        case '{': ++p_; t.kind = Tok::LBrace; return t;
        case '}': ++p_; t.kind = Tok::RBrace; return t;
        case '[': ++p_; t.kind = Tok::LBracket; return t;
        case ']': ++p_; t.kind = Tok::RBracket; return t;
        case '(': ++p_; t.kind = Tok::LParen; return t;
        case ')': ++p_; t.kind = Tok::RParen; return t;
        case '>': ++p_; t.kind = Tok::RAngle; return t;
        case ',': ++p_; t.kind = Tok::Comma; return t;
        case ';': ++p_; t.kind = Tok::Semicolon; return t;
        default: break;
    }
    if (c == '"') {
        // No escapes: the string ends at the next quote, and newlines inside it still advance
        // line_.
        size_t end = d_.find('"', p_ + 1);
        if (end == std::string_view::npos) return Error("string without its closing quote");
        t.kind = Tok::String;
        t.text = std::string(d_.substr(p_ + 1, end - p_ - 1));
        for (char ch : t.text) line_ += ch == '\n';
        p_ = end + 1;
        return t;
    }
    if (c == '<') {
        size_t end = d_.find('>', p_ + 1);
        // The '>' must come within 64 characters; a lone '>' elsewhere is an RAngle token, while
        // '<' is only read as a GUID opener.
        if (end == std::string_view::npos || end - p_ > 64) return Error("'<' that starts no GUID");
        std::string_view inner = d_.substr(p_ + 1, end - p_ - 1);
        while (!inner.empty() && IsSpace(inner.front())) inner.remove_prefix(1);
        while (!inner.empty() && IsSpace(inner.back())) inner.remove_suffix(1);
        if (!ParseGuid(inner, t.guid)) return Error("bad GUID <" + std::string(inner) + ">");
        p_ = end + 1;
        t.kind = Tok::Guid;
        return t;
    }
    // A run of anything else: a number or a name. A comment may end it.
    size_t start = p_;
    // A run stops at space, punctuation or '//', so "12;" yields 12 and then ';'.
    while (p_ < d_.size() && !IsSpace(d_[p_]) && !IsPunct(d_[p_]) &&
           !(d_[p_] == '/' && p_ + 1 < d_.size() && d_[p_ + 1] == '/'))
        ++p_;
    std::string_view run = d_.substr(start, p_ - start);
    bool isFloat = false;
    size_t n = NumeralLength(run, isFloat);
    if (n > 0 && n == run.size()) {
        // from_chars takes no leading '+', so it is dropped; '-' is split off below for the
        // unsigned parse.
        std::string_view digits = run[0] == '+' ? run.substr(1) : run;
        if (!isFloat) {
            bool negative = digits[0] == '-';
            std::string_view mag = negative ? digits.substr(1) : digits;
            uint64_t v = 0;
            auto r = std::from_chars(mag.data(), mag.data() + mag.size(), v);
            // Negatives down to -2147483648 and positives up to 4294967295 become Integers; "-1"
            // stores integer 0xFFFFFFFF and number -1. Larger magnitudes fall through to a Float.
            if (r.ec == std::errc() && v <= (negative ? 0x80000000ull : 0xFFFFFFFFull)) {
                t.kind = Tok::Integer;
                t.integer = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
                t.number = negative ? -double(v) : double(v);
                return t;
            }
        }
        double v = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // An out-of-range float is still accepted; from_chars leaves v at 0 in that case.
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
            return Error("bad number '" + std::string(run) + "'");
        t.kind = Tok::Float;
        t.number = v;
        return t;
    }
    if (n > 0 && n < run.size() && run[n] == '#') {
        // "-1.#IND00", "1.#QNAN0", "1.#INF00": what a broken exporter printed for a bad float.
        t.kind = Tok::Float;
        t.number = 0;
        return t;
    }
    // p_ has not moved, so no token could start here.
    if (run.empty()) return Error("unexpected character");
    t.kind = Tok::Name;
    t.text = std::string(run);
    return t;
}

// ---- binary -----------------------------------------------------------------------------------

std::string BinaryTokens::Where(uint32_t where) const { return "byte " + std::to_string(where); }

// at is a byte offset in this data; base_ is added to it for the reported position.
Token BinaryTokens::Error(std::string message, size_t at) const {
    Token t;
    t.kind = Tok::Error;
    t.where = uint32_t(at + base_);
    t.text = "byte " + std::to_string(t.where) + ": " + message;
    return t;
}

bool BinaryTokens::Take(void* out, size_t n) {
    // Compares what is left rather than p_ + n, which cannot overflow while p_ stays within the
    // data.
    if (d_.size() - p_ < n) return false;
    std::memcpy(out, d_.data() + p_, n);
    p_ += n;
    return true;
}

// Each token starts with a 16-bit id, copied in host byte order; any payload follows it directly.
Token BinaryTokens::Next() {
    Token t;
    size_t at = p_;
    t.where = uint32_t(at + base_);
    if (p_ >= d_.size()) return t;
    uint16_t id;
    if (!Take(&id, 2)) return Error("a token cut short", at);
    auto cut = [&](const char* what) { return Error(std::string(what) + " cut short by the end of the data", at); };
    switch (id) {
        case 1:
        case 2: {
            uint32_t n;
            if (!Take(&n, 4)) return cut(id == 1 ? "name" : "string");
            // The length is checked against what remains before copying.
            if (n > d_.size() - p_) return Error((id == 1 ? "name of " : "string of ") + std::to_string(n) +
                                                 " bytes past the end of the data", at);
            t.kind = id == 1 ? Tok::Name : Tok::String;
            t.text.assign(d_.data() + p_, n);
            p_ += n;
            if (id == 2 && d_.size() - p_ >= 2) {
                // The string's terminator token (';' or ','), when the writer put one.
                uint16_t term;
                std::memcpy(&term, d_.data() + p_, 2);
                // Skipping 19 or 20 here means the parser never sees a string's own separator.
                if (term == 19 || term == 20) p_ += 2;
            }
            return t;
        }
        case 3:
            if (!Take(&t.integer, 4)) return cut("integer");
            t.kind = Tok::Integer;
            t.number = t.integer;
            return t;
        case 5: {
            uint8_t raw[16];
            if (!Take(raw, 16)) return cut("GUID");
            std::memcpy(&t.guid.data1, raw, 4);
            std::memcpy(&t.guid.data2, raw + 4, 2);
            std::memcpy(&t.guid.data3, raw + 6, 2);
            std::memcpy(t.guid.data4, raw + 8, 8);
            t.kind = Tok::Guid;
            return t;
        }
        case 6: {
            uint32_t n;
            if (!Take(&n, 4)) return cut("integer list");
            // Dividing keeps n * 4 from overflowing: with 10 bytes left, at most 2 integers fit.
            if (n > (d_.size() - p_) / 4)
                return Error("integer list of " + std::to_string(n) + " values past the end of the data", at);
            t.kind = Tok::IntegerList;
            t.ints.resize(n);
            if (n) std::memcpy(t.ints.data(), d_.data() + p_, size_t(n) * 4);
            p_ += size_t(n) * 4;
            return t;
        }
        case 7: {
            uint32_t n;
            if (!Take(&n, 4)) return cut("float list");
            // A floatBits_ of 64 reads doubles; any other value reads 4-byte floats widened to
            // double.
            size_t size = floatBits_ == 64 ? 8 : 4;
            if (n > (d_.size() - p_) / size)
                return Error("float list of " + std::to_string(n) + " values past the end of the data", at);
            t.kind = Tok::FloatList;
            t.floats.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                if (size == 8) {
                    std::memcpy(&t.floats[i], d_.data() + p_, 8);
                } else {
                    float f;
                    std::memcpy(&f, d_.data() + p_, 4);
                    t.floats[i] = f;
                }
                p_ += size;
            }
            return t;
        }
        // Punctuation ids carry no payload.
        case 10: t.kind = Tok::LBrace; return t;
        case 11: t.kind = Tok::RBrace; return t;
        case 12: t.kind = Tok::LParen; return t;
        case 13: t.kind = Tok::RParen; return t;
        case 14: t.kind = Tok::LBracket; return t;
        case 15: t.kind = Tok::RBracket; return t;
        case 16: t.kind = Tok::LAngle; return t;
        case 17: t.kind = Tok::RAngle; return t;
        case 18: t.kind = Tok::Dot; return t;
        case 19: t.kind = Tok::Comma; return t;
        case 20: t.kind = Tok::Semicolon; return t;
        case 31: t.kind = Tok::Template; return t;
        default: break;
    }
    static const char* const kKeywords[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
                                            "SDWORD", "VOID", "STRING", "UNICODE", "CSTRING", "ARRAY"};
    // Ids 40 to 52 map in order onto the 13 names, so 41 is DWORD.
    if (id >= 40 && id <= 52) {
        t.kind = Tok::Keyword;
        t.text = kKeywords[id - 40];
        return t;
    }
    // An unknown id is reported at the token's start.
    return Error("unknown token " + std::to_string(id), at);
}

}  // namespace kav::x
