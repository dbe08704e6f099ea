// Token sources of the two encodings. The parser sees one token stream; text numbers come one by
// one, binary numbers in lists (which may span several members).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "3d/xfile/x_file.h"

namespace kav::x {

enum class Tok {
    End, Name, String, Integer, Float, Guid, IntegerList, FloatList,
    LBrace, RBrace, LParen, RParen, LBracket, RBracket, LAngle, RAngle, Dot, Comma, Semicolon,
    Template,   // binary TEMPLATE; text gives the name "template"
    Keyword,    // binary type tokens and ARRAY; `keyword` holds the type's spelling
    Error,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;             // Name, String, Keyword
    uint32_t integer = 0;         // Integer
    double number = 0;            // Float (text)
    Guid guid;
    std::vector<uint32_t> ints;   // IntegerList
    std::vector<double> floats;   // FloatList
    uint32_t where = 0;           // line (text) or byte offset (binary)
};

class TokenSource {
public:
    virtual ~TokenSource() = default;
    // The next token; Tok::Error carries the message in `text`.
    virtual Token Next() = 0;
    // Bytes not yet read: an upper bound on how many values can follow.
    virtual size_t Remaining() const = 0;
    // "line 12" / "byte 345".
    virtual std::string Where(uint32_t where) const = 0;
    virtual bool IsText() const = 0;
};

class TextTokens : public TokenSource {
public:
    explicit TextTokens(std::string_view data) : d_(data) {}
    Token Next() override;
    size_t Remaining() const override { return d_.size() - p_; }
    std::string Where(uint32_t where) const override;
    bool IsText() const override { return true; }

private:
    Token Error(std::string message) const;
    void SkipSpaceAndComments();
    std::string_view d_;
    size_t p_ = 0;
    uint32_t line_ = 1;
};

class BinaryTokens : public TokenSource {
public:
    // `base` is added to offsets in messages (the header's 16 bytes).
    BinaryTokens(std::string_view data, int floatBits, uint32_t base)
        : d_(data), floatBits_(floatBits), base_(base) {}
    Token Next() override;
    size_t Remaining() const override { return d_.size() - p_; }
    std::string Where(uint32_t where) const override;
    bool IsText() const override { return false; }

private:
    bool Take(void* out, size_t n);
    Token Error(std::string message, size_t at) const;
    std::string_view d_;
    size_t p_ = 0;
    int floatBits_;
    uint32_t base_;
};

}  // namespace kav::x
