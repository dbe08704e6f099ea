// SND and S3D sound banks over damaged data, on a real device (OpenAL Soft's null output),
// so every sound in a bank is decoded into a buffer too. The first byte chooses the kind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/bsound.h"
#include "audio/sound_bank.h"

namespace {

BSound3D* Device() {
    static BSound3D* device = [] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        auto* d = new BSound3D;
        if (!d->Init(nullptr)) std::abort();
        return d;
    }();
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    kav::Reader read =
        kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (data[0] & 1) {
        SoundBank3D bank = LoadSound3D(*Device(), read);
        if (bank.sounds.size() != bank.names.size()) std::abort();
    } else {
        SoundBank bank = LoadSound(*Device(), read);
        if (bank.sounds.size() != bank.names.size()) std::abort();
    }
    return 0;
}
