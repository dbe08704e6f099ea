// A DirectSound-shaped sound layer on OpenAL Soft.
//
// The engine's audio code was written against a device / primary buffer / secondary buffer
// model with attenuation in hundredths of a decibel, play-cursor notifications and a deferred
// 3D listener. This layer keeps that model and maps it onto OpenAL:
//   - hundredths of a decibel become a linear gain, frequency becomes pitch;
//   - a buffer made with position notification is a cyclic buffer: it is fed to its source in
//     short queued segments, so the part that is not playing can be rewritten while it plays;
//     other buffers are uploaded whole (duplicates share that upload);
//   - the layer's service thread watches each playing buffer's play cursor and signals the
//     notification events it passes;
//   - min/max distance use OpenAL's inverse-distance-clamped model (the same curve with
//     rolloff 1), left-handed coordinates are mirrored on z;
//   - all sound systems of the process share one OpenAL device and context; each keeps its own
//     master volume (applied to its buffers) and only a 3D system moves the listener.
// An OpenAL source exists only while a buffer plays, so any number of buffers may be loaded.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "math/vector.h"
#include "platform/sound/sound_event.h"

namespace sound {

struct WaveFormat {
    uint32_t rate = 44100;
    uint16_t channels = 2;
    uint16_t bits = 16;
    uint32_t BlockAlign() const { return channels * bits / 8u; }
    uint32_t BytesPerSecond() const { return BlockAlign() * rate; }
};

// Buffer description flags, with the values the engine's buffer flags have always used.
enum : uint32_t {
    kPrimaryBuffer = 0x1,
    kCtrl3D = 0x10,
    kCtrlFrequency = 0x20,
    kCtrlPan = 0x40,
    kCtrlVolume = 0x80,
    kCtrlPositionNotify = 0x100,
    kGetCurrentPosition2 = 0x10000,
    kMute3DAtMaxDistance = 0x20000,
    kLocDefer = 0x40000,
};

constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;
constexpr uint32_t kBufferSizeMin = 4;
constexpr uint32_t kBufferSizeMax = 0x0FFFFFFF;

// Speaker configurations.
enum : uint32_t {
    kSpeakerHeadphone = 1,
    kSpeakerMono = 2,
    kSpeakerQuad = 3,
    kSpeakerStereo = 4,
    kSpeakerSurround = 5,
};

// Device capability flags.
enum : uint32_t {
    kCapsPrimaryMono = 0x1,
    kCapsPrimaryStereo = 0x2,
    kCapsPrimary8Bit = 0x4,
    kCapsPrimary16Bit = 0x8,
    kCapsContinuousRate = 0x10,
};

struct Caps {
    uint32_t size = 96;
    uint32_t flags = 0;
    uint32_t minSecondarySampleRate = 0;
    uint32_t maxSecondarySampleRate = 0;
};

enum class Algorithm3D { NoVirtualization, HrtfFull, HrtfLight };
enum class Mode3D { Normal, HeadRelative, Disable };

// Positions and directions are the engine's math vectors.
using math::Vec3;

struct BufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0;
    WaveFormat format;
    Algorithm3D algorithm = Algorithm3D::NoVirtualization;
};

struct NotifyPosition {
    uint32_t offset = 0;
    EventPtr event;
};

// Linear gain of an attenuation in hundredths of a decibel (-10000 is silence).
float GainFromHundredths(int32_t hundredths);

class Context;
class SoundBuffer;
class DirectSound;

// The 3D listener of a primary buffer. Every setting is deferred until CommitDeferredSettings.
class Listener3D {
public:
    void SetPosition(Vec3 p) { Pending().position = p; }
    void SetOrientation(Vec3 front, Vec3 top) {
        Pending().front = front;
        Pending().top = top;
    }
    void SetVelocity(Vec3 v) { Pending().velocity = v; }
    void SetDopplerFactor(float f) { Pending().doppler = f; }
    void SetRolloffFactor(float f) { Pending().rolloff = f; }
    void SetDistanceFactor(float f) { Pending().distanceFactor = f; }

    struct Settings {
        Vec3 position, front{0, 0, 1}, top{0, 1, 0}, velocity;
        float doppler = 1.0f, rolloff = 1.0f, distanceFactor = 1.0f;
    };
    Settings Committed() const;

private:
    friend class DirectSound;
    Settings& Pending() { return m_pending; }
    Settings m_pending;          // script thread only
    mutable std::mutex m_lock;   // guards m_committed (read by buffers while they commit)
    Settings m_committed;
};

class PrimaryBuffer {
public:
    explicit PrimaryBuffer(std::shared_ptr<DirectSound> owner) : m_owner(std::move(owner)) {}
    bool SetVolume(int32_t hundredths);
    int32_t GetVolume() const;
    bool SetFormat(const WaveFormat& format);
    WaveFormat GetFormat() const { return m_format; }
    // The listener of a primary buffer made with kCtrl3D; null otherwise.
    Listener3D* GetListener();

private:
    friend class DirectSound;
    std::shared_ptr<DirectSound> m_owner;
    WaveFormat m_format;
    bool m_has3D = false;
};

class DirectSound : public std::enable_shared_from_this<DirectSound> {
public:
    // Opens the default output (or the named device). Empty when there is no usable device.
    static std::shared_ptr<DirectSound> Create(const char* deviceName = nullptr);
    ~DirectSound();

    Caps GetCaps() const;
    std::shared_ptr<PrimaryBuffer> CreatePrimaryBuffer(uint32_t flags);
    std::shared_ptr<SoundBuffer> CreateSoundBuffer(const BufferDesc& desc);
    std::shared_ptr<SoundBuffer> DuplicateSoundBuffer(const std::shared_ptr<SoundBuffer>& original);
    bool SetSpeakerConfig(uint32_t config);
    uint32_t GetSpeakerConfig() const { return m_speakerConfig; }
    // Applies the listener's and every 3D buffer's deferred settings.
    bool CommitDeferredSettings();
    // Whether head-related transfer functions are in use on the output.
    bool HrtfActive() const;

    // Internal to the layer.
    float MasterGain() const { return m_masterGain.load(); }
    int32_t MasterVolume() const { return m_masterVolume.load(); }
    void SetMasterVolume(int32_t hundredths);
    Listener3D::Settings ListenerSettings() const;
    Context& GetContext() { return *m_context; }

private:
    explicit DirectSound(std::shared_ptr<Context> context) : m_context(std::move(context)) {}
    std::shared_ptr<Context> m_context;
    std::atomic<int32_t> m_masterVolume{0};
    std::atomic<float> m_masterGain{1.0f};
    uint32_t m_speakerConfig = kSpeakerStereo;
    std::unique_ptr<Listener3D> m_listener;  // made with the first 3D primary buffer
    friend class PrimaryBuffer;
};

// A secondary buffer. Thread-safe: the script thread, a stream worker and the service thread
// may use the same buffer.
class SoundBuffer {
public:
    struct SharedData;
    SoundBuffer(std::shared_ptr<DirectSound> owner, const BufferDesc& desc,
                std::shared_ptr<SharedData> data);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    uint32_t Flags() const { return m_desc.flags; }
    uint32_t Size() const { return m_desc.bytes; }
    const WaveFormat& Format() const { return m_desc.format; }

    // Lock hands out the buffer memory [offset, offset + bytes); no wrap-around.
    bool Lock(uint32_t offset, uint32_t bytes, void** pointer);
    bool Unlock(void* pointer, uint32_t bytesWritten);

    bool Play(bool loop);
    bool Stop();  // keeps the play cursor, as a pause does
    bool IsPlaying();
    bool IsLooping();
    bool SetCurrentPosition(uint32_t offset);
    uint32_t GetCurrentPosition();
    bool SetVolume(int32_t hundredths);
    int32_t GetVolume();
    bool SetFrequency(uint32_t hertz);
    uint32_t GetFrequency();
    // Needs kCtrlPositionNotify and a stopped buffer.
    bool SetNotificationPositions(const std::vector<NotifyPosition>& positions);

    // 3D (kCtrl3D); `deferred` settings wait for DirectSound::CommitDeferredSettings.
    bool Has3D() const { return (m_desc.flags & kCtrl3D) != 0; }
    bool SetPosition3D(Vec3 p, bool deferred);
    bool SetVelocity3D(Vec3 v, bool deferred);
    bool SetMinDistance3D(float d, bool deferred);
    bool SetMaxDistance3D(float d, bool deferred);
    bool SetMode3D(Mode3D mode, bool deferred);
    struct Params3D {
        Vec3 position, velocity;
        float minDistance = 1.0f, maxDistance = 1.0e9f;
        Mode3D mode = Mode3D::Normal;
    };
    Params3D Get3D();  // the settings in effect

    // Service thread: follow the play cursor, keep the queue fed, signal notifications.
    // Returns whether the buffer is playing.
    bool Service();
    void Commit3D();
    void ApplyGain();
    DirectSound* Owner() const { return m_owner.get(); }
    std::shared_ptr<SharedData> Data() const { return m_data; }

private:
    struct Segment {
        uint32_t start, length;
        unsigned alBuffer;
    };
    bool Streamed() const { return (m_desc.flags & kCtrlPositionNotify) != 0; }
    bool StartLocked();
    void ReleaseSourceLocked();
    void FillQueueLocked();
    void ReclaimProcessedLocked();
    uint64_t AbsolutePositionLocked();
    void FireLocked(uint64_t from, uint64_t to);
    bool ServiceLocked();
    void ApplyGainLocked();
    void Apply3DLocked();
    bool Mute3DLocked() const;

    std::shared_ptr<DirectSound> m_owner;
    BufferDesc m_desc;
    std::shared_ptr<SharedData> m_data;
    std::mutex m_lock;
    unsigned m_source = 0;
    bool m_playing = false;
    bool m_looping = false;
    uint32_t m_cursor = 0;  // play cursor while not playing
    int32_t m_volume = 0;
    uint32_t m_frequency;
    std::vector<NotifyPosition> m_notify;
    uint64_t m_lastAbs = 0;   // unwrapped play cursor at the last service
    uint32_t m_lastRing = 0;  // whole-buffer sources: last cursor inside the buffer
    // Cyclic buffers: queued segments and free OpenAL buffers.
    std::vector<Segment> m_queue;
    std::vector<unsigned> m_freeAlBuffers;
    uint64_t m_absFront = 0;  // unwrapped position of the first queued segment
    uint32_t m_nextStart = 0;  // buffer offset of the next segment to queue
    Params3D m_pending3D, m_active3D;
};

}  // namespace sound
