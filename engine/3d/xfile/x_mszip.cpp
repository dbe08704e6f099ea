// MSZIP: a u32 total size (with the 16-byte header), then blocks of u16 inflated size, u16
// stored size (with the "CK" signature), "CK" and raw deflate data. The deflate history runs
// across blocks, so each block after the first gets the output so far as its dictionary.
#include <zlib.h>

#include <cstring>

#include "3d/xfile/x_file.h"

namespace kav::x {
namespace {

// Upper limit on the inflated size a header may declare (256 MiB), checked before any inflation.
constexpr uint32_t kMaxInflated = 256u << 20;   // the most a compressed X file may declare
// Each block inflates to at most this many bytes, which also caps the dictionary carried to the
// next block.
constexpr uint32_t kMaxBlock = 32768;

struct Inflater {
    z_stream s{};
    // Negative window bits select raw deflate with a 32 KiB window and no zlib header; the
    // destructor ends the stream only when it was started.
    bool ok = inflateInit2(&s, -15) == Z_OK;
    ~Inflater() {
        if (ok) inflateEnd(&s);
    }
};

}  // namespace

bool InflateMsZip(std::string_view payload, std::string& out, std::string& error) {
    out.clear();
    // Offsets are counted from the start of the file, which has a 16-byte header before the
    // payload, so payload offset 4 is reported as "byte 20".
    auto at = [](size_t offset) { return "byte " + std::to_string(offset + 16) + ": "; };
    if (payload.size() < 4) {
        error = at(0) + "compressed X data without its size";
        return false;
    }
    uint32_t total;
    std::memcpy(&total, payload.data(), 4);
    // The declared total includes the header. Values below 16 are rejected so the subtraction
    // cannot wrap; a total of 1016 expects 1000 inflated bytes.
    if (total < 16 || total - 16 > kMaxInflated) {
        error = at(0) + "compressed X data declares " + std::to_string(total) + " bytes";
        return false;
    }
    const uint32_t expected = total - 16;
    Inflater z;
    if (!z.ok) {
        error = "cannot start the inflater";
        return false;
    }
    size_t p = 4;
    int block = 0;
    while (p < payload.size()) {
        // Each block needs 6 bytes: two u16 sizes and the "CK" signature.
        if (payload.size() - p < 6) {
            error = at(p) + "MSZIP block header cut short";
            return false;
        }
        uint16_t rawSize, packedSize;
        std::memcpy(&rawSize, payload.data() + p, 2);
        std::memcpy(&packedSize, payload.data() + p + 2, 2);
        if (payload[p + 4] != 'C' || payload[p + 5] != 'K') {
            error = at(p) + "MSZIP block " + std::to_string(block) + " lacks its \"CK\" signature";
            return false;
        }
        // The stored size counts the "CK" bytes, so it must be at least 2 and fit in what follows
        // the two size fields.
        if (packedSize < 2 || packedSize > payload.size() - p - 4) {
            error = at(p) + "MSZIP block " + std::to_string(block) + " of " + std::to_string(packedSize) +
                    " bytes runs past the end of the data";
            return false;
        }
        // out never grows past expected, so expected - out.size() cannot wrap; a block that would
        // overshoot the declared total is refused here.
        if (rawSize > kMaxBlock || rawSize > expected - out.size()) {
            error = at(p) + "MSZIP block " + std::to_string(block) + " inflates to " + std::to_string(rawSize) +
                    " bytes, more than the file declares";
            return false;
        }
        const size_t start = out.size();
        // Every later block starts a fresh stream primed with up to 32 KiB of earlier output.
        // After 40000 bytes, history is 32768 and starts at offset 7232.
        if (block > 0) {
            inflateReset(&z.s);
            size_t history = std::min<size_t>(start, kMaxBlock);
            inflateSetDictionary(&z.s, reinterpret_cast<const Bytef*>(out.data() + start - history), uInt(history));
        }
        out.resize(start + rawSize);
        z.s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data() + p + 6));
        z.s.avail_in = packedSize - 2;
        z.s.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        z.s.avail_out = rawSize;
        // The output window is exactly rawSize, so the block must both end its deflate stream and
        // fill that window completely.
        int r = inflate(&z.s, Z_FINISH);
        if (r != Z_STREAM_END || z.s.avail_out != 0) {
            error = at(p) + "MSZIP block " + std::to_string(block) + " does not inflate to its " +
                    std::to_string(rawSize) + " bytes";
            out.clear();
            return false;
        }
        // Skips the two size fields plus the stored size, which already covers "CK".
        p += 4 + packedSize;
        ++block;
    }
    // Catches blocks that stop short of the declared total.
    if (out.size() != expected) {
        error = "compressed X data inflates to " + std::to_string(out.size()) + " bytes, the header declares " +
                std::to_string(expected);
        out.clear();
        return false;
    }
    return true;
}

}  // namespace kav::x
