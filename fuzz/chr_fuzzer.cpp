// The CHR walk over damaged data with the real bank readers: the FRM bank decoded into
// images, the SND bank stepped over. The mesh section is left to the MSH target; here it
// is empty, so the walk goes on straight to the trailer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "2d/texture_data.h"
#include "3d/chr_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::Reader read = kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data), size));
    kav::ChrSections sections;
    sections.textures = [](kav::Reader& r) {
        std::vector<kav::CpuImage> bank;
        return kav::ReadFrmBank(r, kav::ImageLoadOptions{}, bank);
    };
    sections.sounds = [](kav::Reader& r) { return kav::SkipSoundBank(r); };
    sections.mesh = [](kav::Reader&) { return true; };
    kav::ChrFile file;
    const kav::ChrStatus status = kav::ReadChr(read, sections, file);
    if (status == kav::ChrStatus::Ok && (file.version < kav::kChrMinVersion || file.version > kav::kChrMaxVersion))
        std::abort();
    if (file.hasBoxOffset && file.version != 5) std::abort();
    return 0;
}
