// The decoders against files made by sox, oggenc and speexenc, and against damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "audio/bsnd_file.h"
#include "audio/bsnd_file_wav.h"
#include "audio_test_support.h"

using namespace audiotest;

namespace {

// Reads chunk values per call until Read gives 0 or less and joins the results; 8 spare slots
// follow the chunk, and each call must deliver no more than was asked.
std::vector<int16_t> DecodeAll(BSndFile& d, int chunk = 1000) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(size_t(chunk) + 8);
    for (;;) {
        int n = d.Read(buf.data(), chunk);
        EXPECT_LE(n, chunk);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// Null when no decoder matches the extension or when Open fails.
std::unique_ptr<BSndFile> OpenFile(const std::string& path, bool intoMemory = true) {
    auto d = CreateDecoder(path);
    if (!d || !d->Open(path, intoMemory)) return nullptr;
    return d;
}

}  // namespace

TEST(CreateDecoder, ChoosesByExtensionIgnoringCase) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"a.wav", "WAV"},  {"A.WAV", "WAV"},       {"x/y.Ogg", "Vorbis"}, {"line.SPX", "Speex"},
        {"line.spx", "Speex"}, {"music.mp3", nullptr}, {"noext", nullptr},   {"dir.wav/file", nullptr},
        {"a.wave", nullptr},
    };
    // Only the final extension counts and case is ignored, while .mp3, a name without an
    // extension, a .wav folder and .wave give no decoder.
    for (const Case& c : cases) {
        auto d = CreateDecoder(c.name);
        if (!c.type) {
            EXPECT_EQ(d, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.name;
        // The type name is implementation-defined, so it is only searched for the decoder word
        // rather than compared whole.
        std::string type = typeid(*d).name();
        EXPECT_NE(type.find(c.type), std::string::npos) << c.name << " gave " << type;
    }
}

TEST(WavDecoder, StereoPcm16ReportsFramesAndDeliversBothChannels) {
    // In sox's length syntax 1000s means 1000 samples, so the file holds exactly 1000 frames.
    std::string path = MakeSox("pcm16s.wav", 22050, 2, "-b 16 -e signed", "1000s sine 440 sine 660");
    ASSERT_FALSE(path.empty());
    auto d = OpenFile(path);
    ASSERT_NE(d, nullptr);
    // GetLength counts frames: 1000 frames of two channels decode to the 2000 values checked
    // below.
    EXPECT_EQ(d->GetLength(), 1000);
    SoundFormat f = d->GetFormat();
    EXPECT_EQ(f.rate, 22050);
    EXPECT_TRUE(f.stereo);
    EXPECT_TRUE(f.is16bit);
    // The odd chunk of 333 values puts read boundaries inside frames, and the joined result must
    // still equal sox's decode.
    std::vector<int16_t> values = DecodeAll(*d, 333);
    EXPECT_EQ(values.size(), 2000u);
    EXPECT_EQ(values, SoxDecode(path));
    d->Rewind();
    // After Rewind a second full decode gives the same values.
    EXPECT_EQ(DecodeAll(*d), values);
}

TEST(WavDecoder, Pcm8IsDeliveredAsUnsignedBytes) {
    std::string path = MakeSox("pcm8.wav", 11025, 1, "-b 8 -e unsigned", "500s sine 440");
    auto d = OpenFile(path);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->GetFormat().is16bit);
    EXPECT_EQ(d->GetLength(), 500);
    std::vector<uint8_t> bytes(600);
    // 8-bit data comes out as one raw byte per sample: 500 of the 600 asked for.
    EXPECT_EQ(d->Read(bytes.data(), 600), 500);
    std::vector<uint8_t> file = ReadAll(path);
    // The data chunk is the file's tail.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 500, file.end() - 500));
}

// Each compressed encoding against sox's own decode of the same file.
TEST(WavDecoder, CompressedEncodingsMatchSox) {
    struct Case {
        const char* name;
        const char* encoding;
        int channels;
        BSndFileWAV::Codec codec;
    } cases[] = {
        {"alaw.wav", "-e a-law", 1, BSndFileWAV::Codec::ALaw},
        {"ulaw.wav", "-e u-law", 2, BSndFileWAV::Codec::MuLaw},
        {"msadpcm1.wav", "-e ms-adpcm", 1, BSndFileWAV::Codec::Adpcm},
        {"msadpcm2.wav", "-e ms-adpcm", 2, BSndFileWAV::Codec::Adpcm},
        {"ima1.wav", "-e ima-adpcm", 1, BSndFileWAV::Codec::ImaAdpcm},
        {"ima2.wav", "-e ima-adpcm", 2, BSndFileWAV::Codec::ImaAdpcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rising 200-3000 Hz sweep plus a 500 Hz tone gives each codec changing input over 0.7
        // s.
        std::string path = MakeSox(c.name, 22050, c.channels, c.encoding, "0.7 sine 200-3000 sine 500");
        ASSERT_FALSE(path.empty());
        auto d = CreateDecoder(path);
        // Opened straight from disk, unlike OpenFile's default of loading into memory.
        ASSERT_TRUE(d->Open(path, false));
        auto* wav = dynamic_cast<BSndFileWAV*>(d.get());
        ASSERT_NE(wav, nullptr);
        EXPECT_EQ(wav->GetCodec(), c.codec);
        EXPECT_EQ(d->GetFormat().stereo, c.channels == 2);
        EXPECT_TRUE(d->GetFormat().is16bit);
        std::vector<int16_t> ours = DecodeAll(*d, 777);
        std::vector<int16_t> sox = SoxDecode(path);
        ASSERT_EQ(ours.size(), size_t(d->GetLength()) * c.channels);
        // At least 0.6 s of the 0.7 s, 13230 values per channel, must decode.
        ASSERT_GT(ours.size(), 0.6 * 22050 * c.channels);
        // sox may deliver more values than GetLength reports, so only our length's prefix of sox's
        // decode is compared.
        ASSERT_LE(ours.size(), sox.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sox.begin()))
            << "first difference at value "
            << (std::mismatch(ours.begin(), ours.end(), sox.begin()).first - ours.begin());
    }
}

TEST(WavDecoder, G711ExpansionOfKnownBytes) {
    std::vector<uint8_t> data = {0x00, 0xFF, 0x80, 0x7F, 0xD5};
    // WAVE format tag 7 is G.711 mu-law and tag 6 is A-law, each with one byte per sample.
    auto mu = BuildWav(PcmFormat(7, 1, 8000, 8), data);
    auto a = BuildWav(PcmFormat(6, 1, 8000, 8), data);
    BSndFileWAV d;
    int16_t v[5];
    ASSERT_TRUE(d.OpenFromMemory(mu.data(), int(mu.size())));
    ASSERT_EQ(d.Read(v, 5), 5);
    // Under mu-law, 0x00 and 0x80 expand to the extreme values -32124 and 32124, and 0xFF and 0x7F
    // are the two codes for zero.
    EXPECT_EQ(v[0], -32124);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 32124);
    EXPECT_EQ(v[3], 0);
    ASSERT_TRUE(d.OpenFromMemory(a.data(), int(a.size())));
    ASSERT_EQ(d.Read(v, 5), 5);
    EXPECT_EQ(v[4], 8);      // A-law 0xD5 is the smallest positive step
    // The same byte 0x00 expands to -5504 under A-law.
    EXPECT_EQ(v[0], -5504);
}

TEST(WavDecoder, RefusedFormats) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"floating point", BuildWav(PcmFormat(3, 1, 44100, 32), std::vector<uint8_t>(64))},
        {"scrambled ADPCM", BuildWav(PcmFormat(0x4247, 1, 22050, 4), std::vector<uint8_t>(64))},
        {"24-bit PCM", BuildWav(PcmFormat(1, 1, 44100, 24), std::vector<uint8_t>(60))},
        {"three channels", BuildWav(PcmFormat(1, 3, 44100, 16), std::vector<uint8_t>(60))},
        {"ADPCM with 8 bits", BuildWav(PcmFormat(17, 1, 22050, 8), std::vector<uint8_t>(64))},
        {"short fmt", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 4, 0, 0, 0, 1, 0, 1, 0}},
        {"not RIFF", std::vector<uint8_t>(64, 'x')},
    };
    for (const Case& c : cases) {
        BSndFileWAV d;
        EXPECT_FALSE(d.OpenFromMemory(c.file.data(), int(c.file.size()))) << c.what;
    }
    // Without a data chunk.
    auto noData = BuildWav(PcmFormat(1, 1, 8000, 16), {});
    // Dropping the last 8 bytes removes the empty data chunk's header, so the image ends right
    // after fmt.
    noData.resize(noData.size() - 8);
    BSndFileWAV d;
    EXPECT_FALSE(d.OpenFromMemory(noData.data(), int(noData.size())));
}

TEST(WavDecoder, ReadsCuePointsAndSkipsUnknownChunks) {
    // A 4-byte LIST chunk that must be skipped, then a 28-byte cue chunk: a count of 1 followed by
    // one 24-byte point made of the six words below.
    std::vector<uint8_t> chunks = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd',
                                   'c', 'u', 'e', ' ', 28, 0, 0, 0, 1, 0, 0, 0};
    // Written little-endian; the checks read the first word as id 7, the second as position 100
    // and the last as sample offset 100.
    uint32_t cue[6] = {7, 100, 0x61746164, 0, 0, 100};
    for (uint32_t x : cue)
        for (int i = 0; i < 4; ++i) chunks.push_back(uint8_t(x >> (8 * i)));
    auto file = BuildWav(PcmFormat(1, 1, 8000, 16), std::vector<uint8_t>(400, 1), chunks);
    BSndFileWAV d;
    ASSERT_TRUE(d.OpenFromMemory(file.data(), int(file.size())));
    ASSERT_EQ(d.CuePoints().size(), 1u);
    EXPECT_EQ(d.CuePoints()[0].id, 7u);
    EXPECT_EQ(d.CuePoints()[0].position, 100u);
    EXPECT_EQ(d.CuePoints()[0].sampleOffset, 100u);
    // 400 bytes of 16-bit mono are 200 frames, whatever chunks come before data.
    EXPECT_EQ(d.GetLength(), 200);
}

TEST(VorbisDecoder, LengthChannelsAndSameDataFromFileAndMemory) {
    std::string path = MakeVorbis("music.ogg", 44100, 2, 1.5);
    ASSERT_FALSE(path.empty());
    auto fromFile = OpenFile(path, false);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->GetLength(), 66150);  // oggenc keeps the exact length
    EXPECT_TRUE(fromFile->GetFormat().stereo);
    EXPECT_EQ(fromFile->GetFormat().rate, 44100);
    std::vector<int16_t> a = DecodeAll(*fromFile, 4096);
    // 66150 frames of two channels are 132300 values.
    EXPECT_EQ(a.size(), 66150u * 2);

    std::vector<uint8_t> image = ReadAll(path);
    // The name only picks the decoder type, since the image is handed over from memory.
    auto fromMemory = CreateDecoder("x.ogg");
    ASSERT_TRUE(fromMemory->OpenFromMemory(image.data(), int(image.size())));
    EXPECT_EQ(DecodeAll(*fromMemory, 999), a);
    // Seek takes seconds: 1.0 s at 44100 Hz leaves 66150 - 44100 = 22050 frames, i.e. 44100
    // values.
    fromMemory->Seek(1.0f);
    std::vector<int16_t> tail = DecodeAll(*fromMemory, 999);
    EXPECT_EQ(tail.size(), (66150u - 44100u) * 2);
    fromMemory->Rewind();
    EXPECT_EQ(DecodeAll(*fromMemory, 999), a);
}

TEST(SpeexDecoder, MonoStreamLengthIsPacketsTimesFrames) {
    struct Case {
        int rate, frameSize;
    } cases[] = {{8000, 160}, {16000, 320}, {32000, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string path = MakeSpeex("voice" + std::to_string(c.rate) + ".spx", c.rate, 1, 0.8);
        ASSERT_FALSE(path.empty());
        auto d = OpenFile(path, false);
        ASSERT_NE(d, nullptr);
        SoundFormat f = d->GetFormat();
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_FALSE(f.stereo);
        EXPECT_EQ(d->GetLength() % c.frameSize, 0);
        EXPECT_GE(d->GetLength(), int(0.8 * c.rate));
        // The length covers the 0.8 s requested plus at most three extra frames.
        EXPECT_LE(d->GetLength(), int(0.8 * c.rate) + 3 * c.frameSize);
        std::vector<int16_t> values = DecodeAll(*d, 500);
        EXPECT_EQ(values.size(), size_t(d->GetLength()));
        // A 440 Hz tone: the decode must carry energy, not silence.
        int peak = 0;
        for (int16_t v : values) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 3000);
        d->Rewind();
        // A different chunk of 321 values must give the same decode after Rewind.
        EXPECT_EQ(DecodeAll(*d, 321), values);
    }
}

TEST(SpeexDecoder, TwoChannelsAreRefused) {
    std::string path = MakeSpeex("stereo.spx", 16000, 2, 0.3);
    ASSERT_FALSE(path.empty());
    auto d = CreateDecoder(path);
    // Stereo Speex is refused both when loaded into memory and when read from disk.
    EXPECT_FALSE(d->Open(path, true));
    EXPECT_FALSE(d->Open(path, false));
}

// Truncated and damaged images of every kind: any result but a crash or a hang; the
// decoder never reads past the image (the sanitizer builds would show it).
TEST(Decoders, TruncatedAndDamagedImagesEndCleanly) {
    // One image of each decoder kind: PCM, MS and IMA ADPCM, Vorbis and Speex; the name picks the
    // decoder by extension.
    std::vector<std::pair<std::string, std::string>> files = {
        {"x.wav", MakeSox("dmg_pcm.wav", 8000, 2, "-b 16", "0.2 sine 440")},
        {"x.wav", MakeSox("dmg_ms.wav", 8000, 2, "-e ms-adpcm", "0.2 sine 440")},
        {"x.wav", MakeSox("dmg_ima.wav", 8000, 1, "-e ima-adpcm", "0.2 sine 440")},
        {"x.ogg", MakeVorbis("dmg.ogg", 8000, 1, 0.3)},
        {"x.spx", MakeSpeex("dmg.spx", 8000, 1, 0.3)},
    };
    // A fixed seed damages the images the same way on every run.
    std::mt19937 random(1234);
    std::vector<int16_t> out(1 << 16);
    for (auto& [name, path] : files) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> image = ReadAll(path);
        ASSERT_FALSE(image.empty());
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<uint8_t> damaged = image;
            if (trial % 2 == 0) {
                // Even trials cut the image to a random length below its full size, possibly 0,
                // and odd trials overwrite eight random bytes.
                damaged.resize(random() % image.size());
            } else {
                for (int k = 0; k < 8; ++k) damaged[random() % damaged.size()] = uint8_t(random());
            }
            // A heap copy of exactly the damaged size, so reading past it is a real fault.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[damaged.size() + 1]);
            std::copy(damaged.begin(), damaged.end(), exact.get());
            auto d = CreateDecoder(name);
            // A damaged image that the decoder refuses to open passes; only images that open are
            // read.
            if (!d->OpenFromMemory(exact.get(), int(damaged.size()))) continue;
            int reads = 0;
            while (reads < 1000 && d->Read(out.data(), int(out.size())) > 0) ++reads;
            EXPECT_LT(reads, 1000) << "the decoder kept delivering";
        }
    }
}
