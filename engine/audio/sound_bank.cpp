/*
 * Reads SND and S3D sound banks strictly in order. A bank starts with a 2-byte value that is
 * skipped, a 3-byte tag and an entry count. Each entry holds a 16-bit name length, the name, a
 * 32-bit data length and the data; S3D entries add a placement record after the data. Each entry
 * becomes an effect loaded from its bytes in memory, with random frequency turned off. Any read
 * failure discards the whole bank. The bytes are passed on to keepData only after every entry was
 * read.
 */
#include "audio/sound_bank.h"

#include <algorithm>
#include <cstring>

#include "audio/bsound.h"
#include "frame/diagnostics.h"

namespace {

// For example, a claimed length of 3.5 MiB is read in pieces of 1, 1, 1 and 0.5 MiB. A stream that
// ends early stops the growth at the piece that failed.
constexpr uint32_t kReadPiece = 1u << 20;  // a damaged length must not allocate blindly

struct Placement {
    float x, y, z, minDistance, maxDistance;
    uint8_t loop;
};

bool ReadBlock(kav::Reader& read, uint32_t length, std::vector<uint8_t>& out) {
    out.clear();
    while (out.size() < length) {
        size_t piece = std::min<size_t>(kReadPiece, length - out.size());
        size_t at = out.size();
        out.resize(at + piece);
        if (!kav::ReadExact(read, out.data() + at, int32_t(piece))) return false;
    }
    return true;
}

bool ReadHeader(kav::Reader& read, const char* tag, int32_t& count) {
    uint16_t unused = 0;
    char magic[3] = {};
    // The tag is compared as exactly three bytes, with no terminator.
    if (!kav::ReadU16(read, unused) || !kav::ReadExact(read, magic, 3) || std::memcmp(magic, tag, 3) != 0) {
        kav::DebugOutput(std::string("LoadSound ") + tag + " not found\n");
        return false;
    }
    // A negative count skips the entry loop and gives an empty bank.
    return kav::ReadI32(read, count);
}

template <typename Sfx, typename Create, typename Place>
SoundBankOf<Sfx> LoadBank(const char* tag, kav::Reader& read, SoundDataList* keepData, Create create,
                          Place place) {
    SoundBankOf<Sfx> bank;
    int32_t count = 0;
    if (!ReadHeader(read, tag, count)) return {};
    SoundDataList kept;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t nameLength = 0;
        std::string name;
        uint32_t dataLength = 0;
        auto data = std::make_shared<std::vector<uint8_t>>();
        if (!kav::ReadU16(read, nameLength)) return {};
        name.resize(nameLength);
        if (!kav::ReadExact(read, name.data(), nameLength) || !kav::ReadU32(read, dataLength) ||
            dataLength > 0x7FFFFFFF || !ReadBlock(read, dataLength, *data))
            return {};
        std::shared_ptr<Sfx> sfx = create();
        sfx->SetRandomFrequency(false);
        // The load result is not checked; the effect joins the bank either way.
        sfx->LoadFromFileInMemory(name, data->data(), int(data->size()));
        // The placement record follows each entry's data, and a failed read there discards the
        // whole bank.
        if (!place(read, *sfx)) return {};
        bank.sounds.push_back(std::move(sfx));
        bank.names.push_back(std::move(name));
        if (keepData) kept.push_back(std::move(data));
    }
    // Data is collected in kept first, so a failed bank leaves keepData unchanged.
    if (keepData) keepData->insert(keepData->end(), kept.begin(), kept.end());
    return bank;
}

}  // namespace

SoundBank LoadSound(BSound& device, kav::Reader& read, SoundDataList* keepData) {
    // SND entries have no placement record, so the placement step always succeeds.
    return LoadBank<BSndSfx>(
        "SND", read, keepData, [&] { return device.CreateSfx(); }, [](kav::Reader&, BSndSfx&) { return true; });
}

SoundBank3D LoadSound3D(BSound3D& device, kav::Reader& read, SoundDataList* keepData) {
    return LoadBank<BSndSfx3D>(
        "S3D", read, keepData, [&] { return device.CreateSfx3D(); },
        [](kav::Reader& r, BSndSfx3D& sfx) {
            kav::FieldReader f(r);
            // A braced initialiser evaluates its items left to right, so the fields are read in
            // the order x, y, z, minimum, maximum and loop.
            Placement p{f.F32(), f.F32(), f.F32(), f.F32(), f.F32(), f.U8()};
            // Ok is checked once after all six reads.
            if (!f.Ok()) return false;
            sfx.SetPosition_3D(p.x, p.y, p.z);
            sfx.SetMinDistance_3D(p.minDistance);
            sfx.SetMaxDistance_3D(p.maxDistance);
            sfx.SetLoop(p.loop != 0);
            return true;
        });
}
