// The CHR walk: versions, sections in order, the optional interpolation time, refusals and
// every truncation. The texture and sound banks are read by the real bank readers; the mesh
// section is a 4-byte marker here (the whole mesh is read in the device tests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "2d/texture_data.h"
#include "3d/chr_file.h"

namespace kav {
namespace {

// Appends a value's raw bytes in host byte order; U16, U32 and F32 build every field of the test
// files with it.
void Put(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }
void U16(std::string& out, uint16_t v) { Put(out, &v, 2); }
void U32(std::string& out, uint32_t v) { Put(out, &v, 4); }
void F32(std::string& out, float v) { Put(out, &v, 4); }

// Four bytes stand for the whole mesh. The mesh callback in RunChr accepts exactly these, so a
// file cut before their end is refused.
constexpr char kMeshMarker[] = "MESH";

// The defaults give a well-formed version 5 file. The tag strings can be swapped for wrong ones so
// the reader misses the SPD or SIZE header.
struct Options {
    uint16_t version = 5;
    bool interpolation = true;
    const char* spd = "SPD";
    const char* size = "SIZE";
};

// A character file with an empty FRM bank, a one-sound SND bank (versions 4, 5) and the
// mesh marker.
std::string MakeChr(const Options& o) {
    // Layout of the default version 5 file: header 5 bytes, empty FRM bank 7 (ends at 12), sound
    // bank 23 (ends at 35), marker 4 (39), SPD 11 (50), SIZE 16 (66), box offset 12 (78),
    // interpolation time 4 (82).
    std::string out = "CHR";
    U16(out, o.version);
    out += "FRM";
    U32(out, 0);
    if (o.version != 3) {
        // The two bytes before the SND tag belong to the sound bank as SkipSoundBank reads it. Its
        // one entry is a 2-byte name length, the name, a 4-byte data length and the data.
        U16(out, 0);
        out += "SND";
        U32(out, 1);
        U16(out, 5);
        out += "a.wav";
        U32(out, 3);
        out += "xyz";
    }
    out += kMeshMarker;
    out += o.spd;
    F32(out, 1.5f);
    F32(out, 2.5f);
    out += o.size;
    F32(out, 10);
    F32(out, 20);
    F32(out, 30);
    // Only version 5 carries the three-float box offset after the size.
    if (o.version == 5) {
        F32(out, 1);
        F32(out, 2);
        F32(out, 3);
    }
    if (o.interpolation) F32(out, 0.5f);
    return out;
}

// Counts how often each callback ran, so tests can see which sections the reader reached besides
// what it parsed and the status it returned.
struct Walk {
    int soundsRead = 0, meshesRead = 0, warnings = 0;
    ChrFile file;
    ChrStatus status = ChrStatus::Ok;
};

Walk RunChr(const std::string& bytes) {
    Walk w;
    Reader read = MakeMemoryReader(bytes);
    ChrSections s;
    // Textures go through the real FRM bank reader; the decoded images are thrown away because
    // only the walk is checked.
    s.textures = [](Reader& r) {
        std::vector<CpuImage> bank;
        return ReadFrmBank(r, ImageLoadOptions{}, bank);
    };
    s.sounds = [&](Reader& r) {
        ++w.soundsRead;
        return SkipSoundBank(r);
    };
    s.mesh = [&](Reader& r) {
        ++w.meshesRead;
        char marker[4];
        // Fails both on a short read and on wrong bytes, which turns a cut inside the mesh into a
        // refusal.
        return ReadExact(r, marker, 4) && std::memcmp(marker, kMeshMarker, 4) == 0;
    };
    s.oldVersion = [&] { ++w.warnings; };
    w.status = ReadChr(read, s, w.file);
    return w;
}

TEST(ChrFile, VersionsReadTheirSections) {
    struct Case {
        uint16_t version;
        int sounds, warnings;
        bool offset;
    } cases[] = {{3, 0, 1, false}, {4, 1, 0, false}, {5, 1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Walk w = RunChr(MakeChr({.version = c.version}));
        ASSERT_EQ(w.status, ChrStatus::Ok);
        EXPECT_EQ(w.soundsRead, c.sounds);
        EXPECT_EQ(w.warnings, c.warnings);
        EXPECT_EQ(w.meshesRead, 1);
        EXPECT_EQ(w.file.version, c.version);
        EXPECT_EQ(w.file.speed[0], 1.5f);
        EXPECT_EQ(w.file.speed[1], 2.5f);
        EXPECT_EQ(w.file.box[0], 10);
        EXPECT_EQ(w.file.box[2], 30);
        EXPECT_EQ(w.file.hasBoxOffset, c.offset);
        EXPECT_EQ(w.file.boxOffset[1], c.offset ? 2.0f : 0.0f);
        EXPECT_EQ(w.file.interpolationTime, 0.5f);
    }
}

TEST(ChrFile, InterpolationTimeDefaultsWhenTheFileEndsBeforeIt) {
    for (uint16_t version : {3, 4, 5}) {
        Walk w = RunChr(MakeChr({.version = version, .interpolation = false}));
        ASSERT_EQ(w.status, ChrStatus::Ok) << version;
        EXPECT_EQ(w.file.interpolationTime, 0.125f);
        // A time cut inside its four bytes reads as missing, too.
        std::string cut = MakeChr({.version = version});
        // Cutting 2 of the time's 4 bytes leaves a partial float, which still reads as absent.
        cut.resize(cut.size() - 2);
        w = RunChr(cut);
        ASSERT_EQ(w.status, ChrStatus::Ok);
        EXPECT_EQ(w.file.interpolationTime, 0.125f);
    }
}

TEST(ChrFile, RefusalsAndTheirMessages) {
    struct Case {
        std::string bytes;
        ChrStatus status;
        std::string message;
    } cases[] = {
        {"XYZ" + MakeChr({}).substr(3), ChrStatus::InvalidHeader, "Invalid CHR file!"},
        {"CH", ChrStatus::InvalidHeader, "Invalid CHR file!"},
        {MakeChr({.version = 6}), ChrStatus::TooNew, "CHR version 6 is not supported: it is too new"},
        {MakeChr({.version = 2}), ChrStatus::TooOld, "CHR version 2 is not supported: it is too old"},
        {MakeChr({.spd = "SPX"}), ChrStatus::NoSpd, "Cannot find 'SPD' header while loading f.chr"},
        {MakeChr({.size = "SIZ!"}), ChrStatus::NoSize, "Cannot find 'SIZE' header while loading f.chr"},
        {"CHR\x05", ChrStatus::TextureBank, "Cannot load texture bank from file: f.chr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Walk w = RunChr(c.bytes);
        EXPECT_EQ(w.status, c.status);
        // The version is kept even for a refused file, since the TooNew and TooOld messages print
        // it.
        EXPECT_EQ(ChrStatusMessage(w.status, "f.chr", w.file.version), c.message);
    }
    // A refused version reads no sound bank and no mesh.
    Walk w = RunChr(MakeChr({.version = 6}));
    EXPECT_EQ(w.soundsRead + w.meshesRead, 0);
}

TEST(ChrFile, EveryTruncationFailsWithTheSectionItStoppedIn) {
    const std::string full = MakeChr({});
    // For the default file meshEnd is 39 and sizeAt is 50, as in MakeChr's layout.
    const size_t meshEnd = full.find(kMeshMarker) + 4;
    const size_t sizeAt = full.find("SIZE");
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        Walk w = RunChr(full.substr(0, length));
        ChrStatus expected;
        // The expected status does not always name the section that was cut. Lengths 3 and 4 (tag
        // without its full version) expect TextureBank, and cuts inside the sound bank (12 to 34)
        // expect NoMesh.
        if (length < 3) expected = ChrStatus::InvalidHeader;
        else if (length < 5 + 7) expected = ChrStatus::TextureBank;
        else if (length < meshEnd) expected = ChrStatus::NoMesh;
        else if (length < sizeAt) expected = ChrStatus::NoSpd;
        else if (length < full.size() - 4) expected = ChrStatus::NoSize;
        else expected = ChrStatus::Ok;  // only the interpolation time is missing
        EXPECT_EQ(w.status, expected);
    }
}

TEST(ChrFile, SoundBankSkipRefusesLengthsPastTheData) {
    std::string bank;
    U16(bank, 0);
    bank += "SND";
    U32(bank, 2);
    U16(bank, 1);
    bank += "a";
    // Count 2, but the one entry's length is far beyond the remaining bytes. The skip is expected
    // to return false, though the second entry is never reached.
    U32(bank, 0x7FFFFFF0u);  // claims far more than is there
    Reader read = MakeMemoryReader(bank);
    EXPECT_FALSE(SkipSoundBank(read));
}

}  // namespace
}  // namespace kav
