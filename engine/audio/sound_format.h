// The format record handed from decoders to buffers.
#pragma once
#include <cstdint>

struct SoundFormat {
    int32_t rate = 44100;   // Hz
    int32_t is16bit = 1;    // false: 8-bit
    int32_t stereo = 1;

    int Channels() const { return stereo ? 2 : 1; }
    int BytesPerValue() const { return is16bit ? 2 : 1; }
    int BytesPerSecond() const { return rate * Channels() * BytesPerValue(); }
};
