// Drives one sound decoder over a damaged image the way buffers and streams use it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/bsnd_file.h"

namespace kav::fuzz {

inline void DecodeSound(BSndFile& decoder, const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF || !decoder.OpenFromMemory(data, int(size))) return;
    SoundFormat format = decoder.GetFormat();
    if (format.rate <= 0) return;
    decoder.GetLength();
    // Odd counts so reads end inside blocks and packets; the total is capped, since a
    // header may claim hours of sound.
    std::vector<int16_t> buffer(4099);
    int64_t total = 0;
    for (int count = 1; total < (1 << 22); count = count * 7 % 4099 + 1) {
        int n = decoder.Read(buffer.data(), count);
        if (n < 0 || n > count) std::abort();
        if (n == 0) break;
        total += n;
    }
    decoder.Rewind();
    decoder.Read(buffer.data(), int(buffer.size()));
    decoder.Seek(0.5f);
    decoder.Read(buffer.data(), int(buffer.size()));
    decoder.Close();
}

}  // namespace kav::fuzz
