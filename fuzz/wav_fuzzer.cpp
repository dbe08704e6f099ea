// The RIFF WAVE (PCM, G.711, MS and IMA ADPCM) decoder over a damaged image in memory.
#include <cstdint>

#include "audio/bsnd_file_wav.h"
#include "decode_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSndFileWAV decoder;
    kav::fuzz::DecodeSound(decoder, data, size);
    return 0;
}
