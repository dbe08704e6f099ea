// Readers: the callable `read(buffer, length)` every loader takes, and the little-endian
// field helpers loaders build on. Every helper reports a short read as failure, so a
// truncated file ends in the loader's error rather than in fields of uninitialised bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "resources/file.h"

namespace kav {

// Calling an empty reader throws std::bad_function_call.
using Reader = std::function<int32_t(void*, int32_t)>;

// A reader that keeps `file` open as long as the reader (or a copy) exists.
Reader MakeReader(std::shared_ptr<File> file);
// A reader over a file the caller keeps alive for the reader's lifetime.
Reader MakeReader(File& file);
// A reader over bytes in memory (copied).
Reader MakeMemoryReader(std::string bytes);

// Reads exactly `length` bytes; false when the source ends or fails first.
bool ReadExact(Reader& read, void* buffer, int32_t length);

bool ReadU8(Reader& read, uint8_t& value);
bool ReadU16(Reader& read, uint16_t& value);
bool ReadU32(Reader& read, uint32_t& value);
bool ReadI16(Reader& read, int16_t& value);
bool ReadI32(Reader& read, int32_t& value);
bool ReadF32(Reader& read, float& value);
// `length` bytes holding a text padded with NULs; the text ends at the first NUL.
bool ReadFixedString(Reader& read, int32_t length, std::string& value);
// The 3-character tag that starts every engine file; false when it differs or is cut short.
bool ReadTag(Reader& read, const char* expected);

// The same helpers with a sticky failure flag, for loaders that read many fields in a row
// and check once. After the first failure every further read yields zero and fails.
class FieldReader {
public:
    explicit FieldReader(Reader& read) : read_(read) {}
    bool Ok() const { return ok_; }

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t I16();
    int32_t I32();
    float F32();
    std::string FixedString(int32_t length);
    bool Bytes(void* buffer, int32_t length);

private:
    Reader& read_;
    bool ok_ = true;
};

}  // namespace kav
