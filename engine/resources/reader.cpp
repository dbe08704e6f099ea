/*
 * Builds Readers, callables with the File::Read contract, over shared files, borrowed files or an
 * in-memory copy, and layers exact-length reads on them. ReadExact underlies the little-endian
 * number readers, ReadFixedString and ReadTag; FieldReader chains those so a record needs one
 * error check at its end.
 */
#include "resources/reader.h"

#include <algorithm>
#include <cstring>

namespace kav {

Reader MakeReader(std::shared_ptr<File> file) {
    return [file = std::move(file)](void* buffer, int32_t length) {
        return file->Read(buffer, length);
    };
}

// Captures the file by reference, so the caller must keep it alive for as long as the reader is
// used.
Reader MakeReader(File& file) {
    return [&file](void* buffer, int32_t length) { return file.Read(buffer, length); };
}

Reader MakeMemoryReader(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    // The offset is shared, so copies of the reader advance one common position.
    auto offset = std::make_shared<size_t>(0);
    return [data, offset](void* buffer, int32_t length) -> int32_t {
        if (length < 0) return -1;
        // The offset never passes the size, so the subtraction cannot wrap; at the end n is 0,
        // which signals the end of the data.
        size_t n = std::min(size_t(length), data->size() - *offset);
        if (n > 0) std::memcpy(buffer, data->data() + *offset, n);
        *offset += n;
        return int32_t(n);
    };
}

bool ReadExact(Reader& read, void* buffer, int32_t length) {
    if (length < 0) return false;
    auto* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < length) {
        int32_t n = read(out + done, length - done);
        // A reader reporting more than was asked counts as failed instead of overrunning the
        // buffer; 0 fails as well, since fewer than length bytes arrived.
        if (n <= 0 || n > length - done) return false;
        done += n;
    }
    return true;
}

namespace {

template <typename T>
bool ReadLittleEndian(Reader& read, T& value) {
    uint8_t bytes[sizeof(T)];
    if (!ReadExact(read, bytes, sizeof(T))) return false;
    std::make_unsigned_t<T> v = 0;
    // Byte i shifts by 8*i, so the bytes 01 02 give 0x0201 for a U16.
    for (size_t i = 0; i < sizeof(T); ++i) v |= std::make_unsigned_t<T>(bytes[i]) << (8 * i);
    value = T(v);
    return true;
}

}  // namespace

bool ReadU8(Reader& read, uint8_t& value) { return ReadExact(read, &value, 1); }
bool ReadU16(Reader& read, uint16_t& value) { return ReadLittleEndian(read, value); }
bool ReadU32(Reader& read, uint32_t& value) { return ReadLittleEndian(read, value); }
bool ReadI16(Reader& read, int16_t& value) { return ReadLittleEndian(read, value); }
bool ReadI32(Reader& read, int32_t& value) { return ReadLittleEndian(read, value); }

bool ReadF32(Reader& read, float& value) {
    uint32_t bits;
    if (!ReadU32(read, bits)) return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ReadFixedString(Reader& read, int32_t length, std::string& value) {
    if (length < 0) return false;
    // Grown chunk by chunk, so a damaged length costs no more memory than the file holds.
    constexpr int32_t kChunk = 64 * 1024;
    std::string bytes;
    for (int32_t done = 0; done < length;) {
        int32_t n = std::min(kChunk, length - done);
        bytes.resize(size_t(done + n));
        if (!ReadExact(read, bytes.data() + done, n)) return false;
        done += n;
    }
    // Assigned through c_str, so the value stops at the first zero byte: a 4-byte field "ab\0\0"
    // yields "ab".
    value.assign(bytes.c_str());
    return true;
}

bool ReadTag(Reader& read, const char* expected) {
    char tag[3];
    // The expected length is checked first, so a tag of another length fails before any bytes are
    // consumed.
    return std::strlen(expected) == 3 && ReadExact(read, tag, 3) &&
           std::memcmp(tag, expected, 3) == 0;
}

uint8_t FieldReader::U8() {
    uint8_t v = 0;
    // Once a read fails, ok_ stays false; later reads consume nothing and return 0.
    ok_ = ok_ && ReadU8(read_, v);
    return ok_ ? v : 0;
}
uint16_t FieldReader::U16() {
    uint16_t v = 0;
    ok_ = ok_ && ReadU16(read_, v);
    return ok_ ? v : 0;
}
uint32_t FieldReader::U32() {
    uint32_t v = 0;
    ok_ = ok_ && ReadU32(read_, v);
    return ok_ ? v : 0;
}
int16_t FieldReader::I16() {
    int16_t v = 0;
    ok_ = ok_ && ReadI16(read_, v);
    return ok_ ? v : 0;
}
int32_t FieldReader::I32() {
    int32_t v = 0;
    ok_ = ok_ && ReadI32(read_, v);
    return ok_ ? v : 0;
}
float FieldReader::F32() {
    float v = 0.0f;
    ok_ = ok_ && ReadF32(read_, v);
    return ok_ ? v : 0.0f;
}
std::string FieldReader::FixedString(int32_t length) {
    std::string v;
    ok_ = ok_ && ReadFixedString(read_, length, v);
    return ok_ ? v : std::string();
}
bool FieldReader::Bytes(void* buffer, int32_t length) {
    ok_ = ok_ && ReadExact(read_, buffer, length);
    return ok_;
}

}  // namespace kav
