// A damaged Microsoft ADPCM block must decode without signed overflow: the adaptive step
// grows by up to 3x a nibble, so it has to stop growing (as other decoders do at
// INT_MAX / 768) before the next multiplication overflows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/bsnd_file_wav.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
void PutTag(std::vector<uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

// Mono MS ADPCM, one 28-byte block: predictor 0 (256, 0), step 32767, samples 0, then
// 16 nibbles of -8 (the step triples each time) and two of +7.
std::vector<uint8_t> LoudAdpcmWave() {
    static const int16_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                        {240, 0}, {460, -208}, {392, -232}};
    std::vector<uint8_t> fmt;
    Put16(fmt, 2); Put16(fmt, 1); Put32(fmt, 8000); Put32(fmt, 4000); Put16(fmt, 28);
    Put16(fmt, 4); Put16(fmt, 32); Put16(fmt, 44); Put16(fmt, 7);
    for (auto& c : kCoef) { Put16(fmt, uint16_t(c[0])); Put16(fmt, uint16_t(c[1])); }
    std::vector<uint8_t> block = {0, 0xFF, 0x7F, 0, 0, 0, 0};
    block.insert(block.end(), 8, 0x88);
    block.push_back(0x77);
    block.resize(28, 0x00);
    std::vector<uint8_t> w;
    PutTag(w, "RIFF"); Put32(w, uint32_t(4 + 8 + fmt.size() + 8 + block.size())); PutTag(w, "WAVE");
    PutTag(w, "fmt "); Put32(w, uint32_t(fmt.size())); w.insert(w.end(), fmt.begin(), fmt.end());
    PutTag(w, "data"); Put32(w, uint32_t(block.size())); w.insert(w.end(), block.begin(), block.end());
    return w;
}

TEST(WaveDamage, AdpcmStepStopsGrowingInsteadOfOverflowing) {
    const std::vector<uint8_t> file = LoudAdpcmWave();
    BSndFileWAV wav;
    ASSERT_TRUE(wav.OpenFromMemory(file.data(), int(file.size())));
    std::vector<int16_t> values(64);
    const int n = wav.Read(values.data(), int(values.size()));
    ASSERT_GE(n, 20);
    EXPECT_EQ(values[17], -32768);  // sixteen steps down
    EXPECT_EQ(values[18], 32767);   // one huge step up, clamped
    EXPECT_EQ(values[19], 32767);
}

}  // namespace
