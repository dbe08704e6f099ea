// The Ogg Vorbis decoder over a damaged image in memory.
#include <cstdint>

#include "audio/bsnd_file_vorbis.h"
#include "decode_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSndFileOggVorbis decoder;
    kav::fuzz::DecodeSound(decoder, data, size);
    return 0;
}
