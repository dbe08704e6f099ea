// The movie file as decoded media: FFmpeg demuxes it and decodes its first video and first
// audio stream into BGRA pictures and 16-bit interleaved PCM, with times in seconds from the
// start of the file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

// Result codes of opening a movie, in the system's HRESULT values.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFileNotFound = int32_t(0x80070002u);      // no such file
inline constexpr int32_t kInvalidFileFormat = int32_t(0x8004022Fu); // not a media file we can read
inline constexpr int32_t kUnsupportedStream = int32_t(0x80040265u); // no stream we can decode
inline constexpr int32_t kOutOfMemory = int32_t(0x8007000Eu);

struct VideoFrame {
    double pts = 0;        // seconds
    double duration = 0;   // seconds
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;  // rows top to bottom, 4 bytes per pixel
};

struct AudioChunk {
    double pts = 0;  // seconds
    std::vector<int16_t> samples;  // interleaved, kAudioChannels per frame
};

class MovieSource {
public:
    static constexpr uint32_t kMaxPictureSide = 2048;  // the device's texture limit
    static constexpr uint16_t kAudioChannels = 2;

    // Opens the file and the decoders of its first video and audio streams.
    static int32_t Open(const std::string& path, std::unique_ptr<MovieSource>* out);
    ~MovieSource();
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;

    bool HasVideo() const { return videoIndex_ >= 0; }
    bool HasAudio() const { return audioIndex_ >= 0; }
    uint32_t VideoWidth() const { return outWidth_; }
    uint32_t VideoHeight() const { return outHeight_; }
    uint32_t AudioRate() const { return outRate_; }
    double FrameDuration() const { return frameDuration_; }

    enum class Output { Video, Audio, End };
    // Decodes until one picture or one block of sound is ready, or the file has ended.
    // Damaged packets are skipped: a damaged file ends early instead of failing.
    Output Next(VideoFrame* video, AudioChunk* audio);

private:
    struct Impl;
    MovieSource();
    bool ReceiveVideo(VideoFrame* out);
    bool ReceiveAudio(AudioChunk* out);
    void ReadPacket();

    std::unique_ptr<Impl> impl_;
    int videoIndex_ = -1, audioIndex_ = -1;
    uint32_t outWidth_ = 0, outHeight_ = 0, outRate_ = 0;
    double frameDuration_ = 0.04;
    double nextVideoPts_ = 0, nextAudioPts_ = 0;
    bool demuxEnded_ = false, videoDrained_ = true, audioDrained_ = true;
};

}  // namespace movie
