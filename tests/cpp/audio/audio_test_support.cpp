/*
 * Builds the inputs the audio tests use: a scratch folder for the process, sound files made by
 * running sox, oggenc, speexenc and the kavtool script through the shell, and RIFF WAVE images put
 * together byte by byte. Each Make function first checks for a readable file under the given name
 * in the scratch folder and returns it without running anything if one exists, so a name is
 * effectively generated once per process. Failures come back as an empty path or an empty vector,
 * and the calling test must assert on that. Put16 and Put32 write every multi-byte field low byte
 * first.
 */
#include "audio_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace audiotest {
namespace {
// mkdtemp replaces the XXXXXX in place, so after a successful call pattern holds the real folder
// name that is copied into dir.
struct Scratchpad {
    std::string dir;
    Scratchpad() {
        char pattern[] = "/tmp/kav_audio_test_XXXXXX";
        // If mkdtemp fails, the scratch folder falls back to /tmp itself, and the destructor then
        // leaves it in place.
        dir = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Scratchpad() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal at process exit from throwing out of the
        // destructor.
        if (dir != "/tmp") std::filesystem::remove_all(dir, ignored);
    }
};
// Low byte first: Put16(0x1234) appends 0x34 and then 0x12.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, uint16_t(x));
    Put16(v, uint16_t(x >> 16));
}
}  // namespace

const std::string& ScratchDir() {
    // A function-local static is created on the first call and destroyed at process exit, and its
    // destructor removes the folder then.
    static Scratchpad pad;
    return pad.dir;
}

std::string Scratch(const std::string& name) { return ScratchDir() + "/" + name; }

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream is read to its end, so a missing file yields an empty vector because the stream
    // fails at once.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string MakeSox(const std::string& name, int rate, int channels, const std::string& encoding,
                    const std::string& synth) {
    std::string path = Scratch(name);
    // An existing file of this name is reused as it is, even if it was made with other rate,
    // channel or synth arguments.
    if (access(path.c_str(), R_OK) == 0) return path;
    // Rate and channels go before -n: they describe the synthesised input, so nothing is resampled.
    std::string cmd = "sox -q -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n " +
                      encoding + " " + path + " synth " + synth + " 2>/dev/null";
    return Run(cmd) ? path : std::string();
}

std::vector<int16_t> SoxDecode(const std::string& path) {
    std::string raw = path + ".raw";
    // sox writes raw signed 16-bit little-endian data, so each pair below is combined low byte
    // then high byte, and an odd trailing byte is dropped by the division.
    if (!Run("sox -q " + path + " -t raw -e signed -b 16 -L " + raw + " 2>/dev/null")) return {};
    std::vector<uint8_t> bytes = ReadAll(raw);
    std::vector<int16_t> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return values;
}

std::string MakeVorbis(const std::string& name, int rate, int channels, double seconds) {
    std::string path = Scratch(name);
    if (access(path.c_str(), R_OK) == 0) return path;
    std::string wav = path + ".src.wav";
    std::string synth = std::to_string(seconds) + " sine 300-900";
    // MakeSox stores the source under name + ".src.wav", which Scratch maps to the same path as
    // wav, so oggenc reads that file.
    if (MakeSox(name + ".src.wav", rate, channels, "-b 16", synth).empty()) return {};
    return Run("oggenc -Q -o " + path + " " + wav) ? path : std::string();
}

std::string MakeSpeex(const std::string& name, int rate, int channels, double seconds) {
    std::string path = Scratch(name);
    if (access(path.c_str(), R_OK) == 0) return path;
    std::string wav = path + ".src.wav";
    if (MakeSox(name + ".src.wav", rate, channels, "-b 16", std::to_string(seconds) + " sine 440").empty())
        return {};
    // Only two channels add the flag, and any other count is encoded without it.
    std::string stereo = channels == 2 ? " --stereo" : "";
    return Run("speexenc --quiet" + stereo + " " + wav + " " + path + " 2>/dev/null") ? path : std::string();
}

std::vector<uint8_t> PcmFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> f;
    // Block align is the number of bytes per frame: 2 channels of 16 bits give 2*2 = 4, and the
    // byte rate below is then rate*4, e.g. 22050*4 = 88200.
    uint16_t align = uint16_t(channels * ((bits + 7) / 8));
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    return f;
}

std::vector<uint8_t> BuildWav(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& extraChunks) {
    // The RIFF size field is left as zero here and patched at the end, once the total length is
    // known.
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(w, uint32_t(fmt.size()));
    w.insert(w.end(), fmt.begin(), fmt.end());
    // Extra chunks go between fmt and data, so the data chunk always comes last.
    w.insert(w.end(), extraChunks.begin(), extraChunks.end());
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    Put32(w, uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    // The RIFF size counts everything after the 8-byte RIFF header: with a 16-byte fmt body, 100
    // data bytes and no extra chunks it is 4+8+16+8+100 = 136.
    uint32_t riffSize = uint32_t(w.size() - 8);
    for (int i = 0; i < 4; ++i) w[4 + i] = uint8_t(riffSize >> (8 * i));
    return w;
}

std::string MakeBank(const std::string& name, const std::string& kind, const std::vector<std::string>& args) {
    std::string out = Scratch(name);
    // The script under the KAV_SOURCE_DIR tree runs through sh with the arguments joined by single
    // spaces, and the output path is returned only when the script exits with 0.
    std::string cmd = std::string("sh ") + KAV_SOURCE_DIR + "/tools/kavtool " + kind + " " + out;
    for (const std::string& a : args) cmd += " " + a;
    return Run(cmd) ? out : std::string();
}

}  // namespace audiotest
