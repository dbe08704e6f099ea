// ReadParticleFile over a damaged SRY, EXP or SNW file: every failure is an error result,
// and a successful read never holds more slots than the cap.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "particles/particle_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kav::Reader read = kav::MakeMemoryReader(bytes);
    kav::ParticleReadError error;
    auto file = kav::ReadParticleFile(read, &error);
    if (file && file->params.system.maxSprite > kav::kMaxParticleSlots) std::abort();
    return 0;
}
