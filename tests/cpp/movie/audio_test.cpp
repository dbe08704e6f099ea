// The movie's sound reaches the mix: OpenAL Soft writes its output to a WAV file, which is
// read back and examined.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "movie/dk_movie.h"
#include "movie_fixture.h"

namespace movietest {
namespace {

// Per process, so runs of the suite in several build folders never share the mix file.
const std::string kWavePath = "/tmp/kavorin_movie_mix_" + std::to_string(getpid()) + ".wav";
const std::string kConfPath = "/tmp/kavorin_movie_alsoft_" + std::to_string(getpid()) + ".conf";

// OpenAL Soft reads its configuration when it starts, before any test runs.
struct WaveWriterSetup {
    WaveWriterSetup() {
        std::ofstream conf(kConfPath);
        conf << "drivers=wave\n[wave]\nfile=" << kWavePath << "\n";
        conf.close();
        std::remove(kWavePath.c_str());
        setenv("ALSOFT_CONF", kConfPath.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
} g_waveWriterSetup;

// The first channel of a WAV file as floats (16-bit PCM or 32-bit float, plain or extensible).
bool ReadWave(const std::string& path, std::vector<float>* out, uint32_t* rate) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0) return false;
    uint16_t format = 0, channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= data.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &data[at + 4], 4);
        const char* body = &data[at + 8];
        size_t avail = std::min<size_t>(size, data.size() - at - 8);
        if (std::memcmp(&data[at], "fmt ", 4) == 0 && avail >= 16) {
            std::memcpy(&format, body, 2);
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(rate, body + 4, 4);
            std::memcpy(&bits, body + 14, 2);
            if (format == 0xFFFE && avail >= 26) std::memcpy(&format, body + 24, 2);  // sub-format
        } else if (std::memcmp(&data[at], "data", 4) == 0 && channels > 0) {
            size_t frame = size_t(channels) * bits / 8;
            for (size_t i = 0; i + frame <= avail; i += frame) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, body + i, 4);
                    out->push_back(v);
                } else if (format == 1 && bits == 16) {
                    int16_t v;
                    std::memcpy(&v, body + i, 2);
                    out->push_back(float(v) / 32768.0f);
                } else {
                    return false;
                }
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

class MovieSound : public MovieTest {};

TEST_F(MovieSound, TheToneOfTheMovieIsHeardOnceForItsLength) {
    StartEngine(false);
    bool soundOutput = false;
    DkMovie::SetPassObserver([&](DkMovie& m) { soundOutput = m.Graph()->HasSoundOutput(); });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);  // two seconds of a 440 Hz tone
    StopEngine();  // the last sound user closes the device, which completes the file
    ASSERT_TRUE(soundOutput);

    std::vector<float> mix;
    uint32_t rate = 0;
    ASSERT_TRUE(ReadWave(kWavePath, &mix, &rate));
    ASSERT_GT(rate, 0u);
    // Loud stretch: 10 ms windows above a small level.
    const size_t window = rate / 100;
    size_t loudWindows = 0, first = 0, last = 0;
    for (size_t w = 0; (w + 1) * window <= mix.size(); ++w) {
        double sum = 0;
        for (size_t i = w * window; i < (w + 1) * window; ++i) sum += double(mix[i]) * mix[i];
        if (std::sqrt(sum / double(window)) > 0.02) {
            if (loudWindows++ == 0) first = w;
            last = w;
        }
    }
    double loudSeconds = double(loudWindows) / 100.0;
    EXPECT_NEAR(loudSeconds, 2.0, 0.25);
    EXPECT_NEAR(double(last - first + 1) / 100.0, 2.0, 0.3);  // heard in one piece
    // Frequency from the zero crossings of the loud stretch.
    size_t crossings = 0;
    for (size_t i = first * window + 1; i < (last + 1) * window && i < mix.size(); ++i)
        if ((mix[i - 1] < 0) != (mix[i] < 0)) ++crossings;
    double hertz = double(crossings) / 2.0 / (double(last - first + 1) / 100.0);
    EXPECT_NEAR(hertz, 440.0, 20.0);
}

}  // namespace
}  // namespace movietest
