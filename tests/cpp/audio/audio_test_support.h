// Shared helpers of the audio tests: a scratch folder, sound files made by the system's
// sox / oggenc / speexenc, and small binary helpers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// A per-process scratch folder, removed at exit.
const std::string& ScratchDir();
std::string Scratch(const std::string& name);

// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

// A sound file made by sox: `synth` is sox's synth arguments (e.g. "0.5 sine 440"),
// `encoding` sox's output options (e.g. "-e ms-adpcm"). Cached by name.
std::string MakeSox(const std::string& name, int rate, int channels, const std::string& encoding,
                    const std::string& synth);
// sox's own decode of `path` to 16-bit signed little-endian values.
std::vector<int16_t> SoxDecode(const std::string& path);
std::string MakeVorbis(const std::string& name, int rate, int channels, double seconds);
std::string MakeSpeex(const std::string& name, int rate, int channels, double seconds);

// A RIFF WAVE built by hand from a format chunk body and data.
std::vector<uint8_t> BuildWav(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& extraChunks = {});
std::vector<uint8_t> PcmFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);

// A bank written by the toolchain: kavtool snd|s3d OUT args...
std::string MakeBank(const std::string& name, const std::string& kind, const std::vector<std::string>& args);

}  // namespace audiotest
