#include "movie/movie_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/sound/sound_device.h"

namespace movie {
namespace {

// A looping buffer with position notification: the sound layer streams it in short segments,
// so the part ahead of the play position can be written while it plays. Positions are kept
// unwrapped (bytes since the start of the movie); byte b is heard at media time b / rate.
class SoundLayerAudioOut final : public MovieAudioOut {
public:
    SoundLayerAudioOut(std::shared_ptr<sound::DirectSound> device, std::shared_ptr<sound::SoundBuffer> buffer)
        : device_(std::move(device)), buffer_(std::move(buffer)) {
        const sound::WaveFormat& f = buffer_->Format();
        align_ = f.BlockAlign();
        bytesPerSecond_ = f.BytesPerSecond();
        size_ = buffer_->Size();
        // What the layer may already have queued ahead of its play cursor (four 50 ms segments).
        queued_ = Bytes(0.3);
        maxLead_ = Bytes(1.0);
        silenceLead_ = Bytes(1.4);
        ZeroRing(0, size_);
    }
    ~SoundLayerAudioOut() override { buffer_->Stop(); }

    bool Start() override {
        std::lock_guard<std::mutex> lock(lock_);
        playing_ = buffer_->Play(true);
        return playing_;
    }
    void Stop() override {
        std::lock_guard<std::mutex> lock(lock_);
        UpdateCursorLocked();
        buffer_->Stop();
        playing_ = false;
    }

    size_t Write(double pts, const int16_t* samples, size_t frames) override {
        std::lock_guard<std::mutex> lock(lock_);
        UpdateCursorLocked();
        const uint64_t tolerance = Bytes(0.04);
        uint64_t target = uint64_t(std::llround(std::max(0.0, pts) * bytesPerSecond_ / align_)) * align_;
        // While playing, the layer has already taken what lies just ahead of its cursor.
        written_ = std::max(written_, played_ + (playing_ ? queued_ : 0));
        size_t skip = 0;
        if (target > written_ + tolerance) {
            ZeroUntilLocked(target);
            written_ = target;
        } else if (target + tolerance < written_) {
            skip = size_t(std::min<uint64_t>(frames, (written_ - target) / align_));
        }
        uint64_t limit = played_ + maxLead_;
        size_t room = limit > written_ ? size_t((limit - written_) / align_) : 0;
        size_t count = std::min(frames - skip, room);
        CopyToRing(written_, reinterpret_cast<const uint8_t*>(samples + skip * (align_ / 2)), count * align_);
        written_ += count * align_;
        zeroed_ = std::max(zeroed_, written_);
        KeepAheadLocked();
        return skip + count;
    }

    void KeepAhead() override {
        std::lock_guard<std::mutex> lock(lock_);
        UpdateCursorLocked();
        KeepAheadLocked();
    }

    double PlayedSeconds() override {
        std::lock_guard<std::mutex> lock(lock_);
        UpdateCursorLocked();
        return double(played_) / bytesPerSecond_;
    }

    double WrittenSeconds() override {
        std::lock_guard<std::mutex> lock(lock_);
        return double(written_) / bytesPerSecond_;
    }

private:
    uint64_t Bytes(double seconds) const { return uint64_t(seconds * bytesPerSecond_) / align_ * align_; }

    // The layer reports the cursor inside the ring; it moves less than a ring between calls
    // because the decoding thread calls in at least every few tens of milliseconds.
    void UpdateCursorLocked() {
        uint32_t ring = buffer_->GetCurrentPosition();
        played_ += (ring + size_ - lastRing_) % size_;
        lastRing_ = ring;
    }

    void KeepAheadLocked() { ZeroUntilLocked(played_ + silenceLead_); }

    void ZeroUntilLocked(uint64_t end) {
        uint64_t from = std::max(zeroed_, played_);
        end = std::min(end, played_ + size_ - align_);  // never over sound not yet heard
        if (end <= from) return;
        ZeroRing(from, end - from);
        zeroed_ = end;
    }

    template <class Fill>
    void ForRing(uint64_t at, uint64_t bytes, Fill fill) {
        uint64_t done = 0;
        while (done < bytes) {
            uint32_t offset = uint32_t((at + done) % size_);
            uint32_t chunk = uint32_t(std::min<uint64_t>(bytes - done, size_ - offset));
            void* p = nullptr;
            if (!buffer_->Lock(offset, chunk, &p)) return;
            fill(static_cast<uint8_t*>(p), done, chunk);
            buffer_->Unlock(p, chunk);
            done += chunk;
        }
    }
    void ZeroRing(uint64_t at, uint64_t bytes) {
        ForRing(at, bytes, [](uint8_t* p, uint64_t, uint32_t n) { std::memset(p, 0, n); });
    }
    void CopyToRing(uint64_t at, const uint8_t* data, uint64_t bytes) {
        ForRing(at, bytes, [data](uint8_t* p, uint64_t done, uint32_t n) { std::memcpy(p, data + done, n); });
    }

    std::shared_ptr<sound::DirectSound> device_;
    std::shared_ptr<sound::SoundBuffer> buffer_;
    std::mutex lock_;
    uint32_t align_ = 4, bytesPerSecond_ = 0, size_ = 0, lastRing_ = 0;
    uint64_t queued_ = 0, maxLead_ = 0, silenceLead_ = 0;
    uint64_t played_ = 0, written_ = 0, zeroed_ = 0;
    bool playing_ = false;
};

}  // namespace

std::unique_ptr<MovieAudioOut> CreateSoundLayerAudioOut(uint32_t rate, uint16_t channels) {
    auto device = sound::DirectSound::Create();
    if (!device) return nullptr;
    sound::BufferDesc desc;
    desc.flags = sound::kCtrlPositionNotify | sound::kCtrlVolume | sound::kGetCurrentPosition2;
    desc.format.rate = rate;
    desc.format.channels = channels;
    desc.format.bits = 16;
    desc.bytes = desc.format.BytesPerSecond() * 3;  // three seconds: lead plus silence ahead
    auto buffer = device->CreateSoundBuffer(desc);
    if (!buffer) return nullptr;
    return std::make_unique<SoundLayerAudioOut>(std::move(device), std::move(buffer));
}

double PlaybackClock::Now() {
    if (audio_) return audio_->PlayedSeconds();
    if (!running_) return stoppedAt_;
    return std::chrono::duration<double>(Steady::now() - origin_).count();
}

void PlaybackClock::Start() {
    if (running_) return;
    running_ = true;
    if (audio_ && !audio_->Start()) {
        // The sound cannot play: go on in silence on the system clock from where it stood.
        stoppedAt_ = audio_->PlayedSeconds();
        audio_ = nullptr;
    }
    if (!audio_) {
        origin_ = Steady::now() - std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(stoppedAt_));
    }
}

void PlaybackClock::Stop() {
    if (!running_) return;
    if (audio_) {
        audio_->Stop();
    } else {
        stoppedAt_ = Now();
    }
    running_ = false;
}

}  // namespace movie
