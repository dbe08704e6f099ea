/*
 * Implements a DirectSound-style sound API on OpenAL. One process-wide Context owns the device and
 * a service thread, DirectSound objects share that context, and each SoundBuffer plays its PCM
 * bytes through an OpenAL source. When Streamed() holds, a buffer queues four 50 ms slices of its
 * ring and refills them as they finish; otherwise it uploads the whole ring once and lets OpenAL
 * loop it. The service thread calls Service on every registered buffer to track an absolute byte
 * position that never wraps, from which it fires notifications and detects the end. Duplicates
 * share one SharedData, and 3D parameters are staged as pending and applied on commit.
 */
#include "platform/sound/sound_device.h"

#include <pthread.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <new>
#include <thread>

namespace sound {

// ---------------------------------------------------------------------------------------------
// The process-wide OpenAL device and context, with the service thread.

class Context {
public:
    // Returns the live context if there is one; because only a weak_ptr is kept, the device closes
    // when the last holder lets go and reopens on the next Acquire.
    static std::shared_ptr<Context> Acquire(const char* deviceName);
    ~Context();

    void Register(SoundBuffer* buffer);
    void Unregister(SoundBuffer* buffer);
    template <typename F>
    void ForEach(F f) {
        std::lock_guard<std::mutex> lock(m_registryLock);
        for (SoundBuffer* b : m_buffers) f(b);
    }
    void Wake();
    bool SetHrtf(bool on);
    bool HrtfActive();
    bool SetOutputRate(uint32_t rate);

private:
    Context(ALCdevice* device, ALCcontext* context);
    void ServiceLoop();
    // Callers must hold m_deviceLock.
    bool ResetLocked();

    ALCdevice* m_device;
    ALCcontext* m_context;
    // ForEach holds this non-recursive mutex for the whole walk, so its callback must not call
    // Register or Unregister.
    std::mutex m_registryLock;
    std::vector<SoundBuffer*> m_buffers;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeCondition;
    bool m_quit = false;
    bool m_woken = false;
    std::mutex m_deviceLock;
    int m_hrtf = -1;  // -1: left to the device
    // Replaced by the device's own frequency in the constructor.
    uint32_t m_rate = 44100;
    std::thread m_service;
};

namespace {
std::mutex g_contextLock;
std::weak_ptr<Context> g_context;

constexpr uint32_t kQueueDepth = 4;         // segments queued ahead of the play cursor
constexpr uint32_t kSegmentsPerSecond = 20;  // 50 ms segments
constexpr auto kServicePeriod = std::chrono::milliseconds(10);
constexpr auto kIdlePeriod = std::chrono::milliseconds(100);

// Callers validate the format first; anything that is not mono is taken as stereo, and anything
// that is not 8 bits as 16.
ALenum AlFormat(const WaveFormat& f) {
    if (f.channels == 1) return f.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The whole mix plays 3 dB under full scale: a track and a voice at full volume together stay
// clear of clipping; the limiter catches what still would not.
constexpr float kMixHeadroom = 0.70794578f;

// Left-handed (z into the screen) to OpenAL's right-handed coordinates.
void AlVector(ALuint source, ALenum param, Vec3 v) { alSource3f(source, param, v.x, v.y, -v.z); }
}  // namespace

std::shared_ptr<Context> Context::Acquire(const char* deviceName) {
    std::lock_guard<std::mutex> lock(g_contextLock);
    if (auto existing = g_context.lock()) return existing;
    ALCdevice* device = alcOpenDevice(deviceName);
    if (!device) return nullptr;
    // Music and voices overlap at full volume: the mixer's limiter keeps their sum from
    // clipping at full scale (OpenAL Soft leaves it off for floating-point output).
    std::vector<ALCint> attrs;
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) attrs = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE};
    // The attribute list is zero-terminated.
    attrs.push_back(0);
    ALCcontext* context = alcCreateContext(device, attrs.data());
    // On failure both the context and the device are released, and the caller gets nullptr.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, kMixHeadroom);
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<Context> created(new Context(device, context));
    g_context = created;
    return created;
}

Context::Context(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    if (rate > 0) m_rate = uint32_t(rate);
    // The thread starts last, once every member it reads has been initialised.
    m_service = std::thread([this] { ServiceLoop(); });
}

Context::~Context() {
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        // Set under the wait mutex so the wait predicate cannot miss it.
        m_quit = true;
    }
    m_wakeCondition.notify_all();
    // Joined before the context is destroyed, so no Service call can still be running OpenAL.
    m_service.join();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
}

void Context::Register(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_registryLock);
    m_buffers.push_back(buffer);
}

void Context::Unregister(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_registryLock);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

void Context::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_woken = true;
    }
    m_wakeCondition.notify_all();
}

void Context::ServiceLoop() {
    pthread_setname_np(pthread_self(), "kav-sound");
    for (;;) {
        bool active = false;
        // Service is called before the ||, so every buffer is serviced even after one has reported
        // active.
        ForEach([&](SoundBuffer* b) { active = b->Service() || active; });
        std::unique_lock<std::mutex> lock(m_wakeLock);
        // Waits 10 ms while anything plays and 100 ms otherwise, ending early on Wake or quit.
        m_wakeCondition.wait_for(lock, active ? kServicePeriod : kIdlePeriod,
                                 [this] { return m_quit || m_woken; });
        // Cleared so the next wait sleeps again.
        m_woken = false;
        if (m_quit) return;
    }
}

bool Context::ResetLocked() {
    // Without this extension the reset fails, although the new HRTF or rate value has already been
    // stored.
    if (!alcIsExtensionPresent(m_device, "ALC_SOFT_HRTF")) return false;
    auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(m_device, "alcResetDeviceSOFT"));
    if (!reset) return false;
    std::vector<ALCint> attrs = {ALC_FREQUENCY, ALCint(m_rate)};
    // An HRTF choice is sent only once one has been made; at -1 the device decides.
    if (m_hrtf >= 0) attrs.insert(attrs.end(), {ALC_HRTF_SOFT, m_hrtf ? ALC_TRUE : ALC_FALSE});
    // The reset takes a fresh attribute list, so the limiter has to be requested again.
    if (alcIsExtensionPresent(m_device, "ALC_SOFT_output_limiter"))
        attrs.insert(attrs.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE});
    attrs.push_back(0);
    return reset(m_device, attrs.data()) == ALC_TRUE;
}

bool Context::SetHrtf(bool on) {
    std::lock_guard<std::mutex> lock(m_deviceLock);
    // Because m_hrtf starts at -1, the first call always resets the device.
    if (m_hrtf == int(on)) return true;
    m_hrtf = on;
    return ResetLocked();
}

bool Context::HrtfActive() {
    std::lock_guard<std::mutex> lock(m_deviceLock);
    if (!alcIsExtensionPresent(m_device, "ALC_SOFT_HRTF")) return false;
    ALCint on = 0;
    alcGetIntegerv(m_device, ALC_HRTF_SOFT, 1, &on);
    return on == ALC_TRUE;
}

bool Context::SetOutputRate(uint32_t rate) {
    std::lock_guard<std::mutex> lock(m_deviceLock);
    if (rate == m_rate) return true;
    m_rate = rate;
    return ResetLocked();
}

// ---------------------------------------------------------------------------------------------

float GainFromHundredths(int32_t hundredths) {
    // The argument is in hundredths of a decibel: 0 gives 1.0, -600 gives 10^-0.3, about 0.5, and
    // kVolumeMin or lower gives silence.
    if (hundredths <= kVolumeMin) return 0.0f;
    return std::pow(10.0f, float(hundredths) / 2000.0f);
}

Listener3D::Settings Listener3D::Committed() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_committed;
}

bool PrimaryBuffer::SetVolume(int32_t hundredths) {
    if (hundredths < kVolumeMin || hundredths > kVolumeMax) return false;
    m_owner->SetMasterVolume(hundredths);
    return true;
}

int32_t PrimaryBuffer::GetVolume() const { return m_owner->MasterVolume(); }

bool PrimaryBuffer::SetFormat(const WaveFormat& format) {
    if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) ||
        format.rate < kFrequencyMin || format.rate > kFrequencyMax)
        return false;
    m_format = format;
    return m_owner->GetContext().SetOutputRate(format.rate) || true;
}

// There is a listener only if the primary buffer was created with kCtrl3D.
Listener3D* PrimaryBuffer::GetListener() { return m_has3D ? m_owner->m_listener.get() : nullptr; }

std::shared_ptr<DirectSound> DirectSound::Create(const char* deviceName) {
    auto context = Context::Acquire(deviceName);
    if (!context) return nullptr;
    return std::shared_ptr<DirectSound>(new DirectSound(std::move(context)));
}

DirectSound::~DirectSound() = default;

Caps DirectSound::GetCaps() const {
    Caps caps;
    caps.flags = kCapsPrimaryMono | kCapsPrimaryStereo | kCapsPrimary8Bit | kCapsPrimary16Bit |
                 kCapsContinuousRate;
    caps.minSecondarySampleRate = kFrequencyMin;
    caps.maxSecondarySampleRate = kFrequencyMax;
    return caps;
}

std::shared_ptr<PrimaryBuffer> DirectSound::CreatePrimaryBuffer(uint32_t flags) {
    // shared_from_this works because Create always puts a DirectSound into a shared_ptr.
    auto primary = std::make_shared<PrimaryBuffer>(shared_from_this());
    if (flags & kCtrl3D) {
        // Every primary buffer of this DirectSound shares one listener.
        if (!m_listener) m_listener = std::make_unique<Listener3D>();
        primary->m_has3D = true;
    }
    return primary;
}

// The bytes, and their whole-buffer upload, are shared by a buffer and all of its duplicates.
struct SoundBuffer::SharedData {
    std::mutex lock;
    std::vector<uint8_t> bytes;
    ALuint alBuffer = 0;       // whole-buffer upload, made on demand
    bool dirty = true;
    std::vector<ALuint> retired;  // uploads still attached to a playing duplicate
    WaveFormat format;

    ~SharedData() {
        for (ALuint b : retired) alDeleteBuffers(1, &b);
        if (alBuffer) alDeleteBuffers(1, &alBuffer);
    }
    ALuint Upload() {
        std::lock_guard<std::mutex> guard(lock);
        // The existing upload is reused until an Unlock that wrote bytes marks it dirty.
        if (!dirty && alBuffer) return alBuffer;
        for (auto it = retired.begin(); it != retired.end();) {
            alGetError();
            alDeleteBuffers(1, &*it);
            // OpenAL refuses to delete a buffer that is still attached to a source, so such
            // buffers stay in the list and are retried on the next upload.
            it = alGetError() == AL_NO_ERROR ? retired.erase(it) : it + 1;
        }
        // The old upload is retired rather than deleted, because a duplicate may still be playing
        // it.
        if (alBuffer) retired.push_back(alBuffer);
        alBuffer = 0;
        alGetError();
        alGenBuffers(1, &alBuffer);
        // Only whole frames are uploaded: 1001 bytes of 16-bit stereo (BlockAlign 4) upload as
        // 1000.
        uint32_t bytesWhole = uint32_t(bytes.size()) / format.BlockAlign() * format.BlockAlign();
        alBufferData(alBuffer, AlFormat(format), bytes.data(), ALsizei(bytesWhole), ALsizei(format.rate));
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &alBuffer);
            alBuffer = 0;
            return 0;
        }
        dirty = false;
        return alBuffer;
    }
};

std::shared_ptr<SoundBuffer> DirectSound::CreateSoundBuffer(const BufferDesc& desc) {
    const WaveFormat& f = desc.format;
    if ((desc.flags & kPrimaryBuffer) || f.channels < 1 || f.channels > 2 ||
        (f.bits != 8 && f.bits != 16) || f.rate < kFrequencyMin || f.rate > kFrequencyMax ||
        desc.bytes < kBufferSizeMin || desc.bytes > kBufferSizeMax || desc.bytes < f.BlockAlign())
        return nullptr;
    auto data = std::make_shared<SoundBuffer::SharedData>();
    data->format = f;
    try {
        // The buffer starts silent: 0x80 is the midpoint of unsigned 8-bit samples, and 0 of
        // signed 16-bit ones.
        data->bytes.assign(desc.bytes, f.bits == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Each 3D buffer created sets HRTF from its algorithm, so the most recent creation decides.
    if (desc.flags & kCtrl3D) m_context->SetHrtf(desc.algorithm != Algorithm3D::NoVirtualization);
    return std::make_shared<SoundBuffer>(shared_from_this(), desc, std::move(data));
}

std::shared_ptr<SoundBuffer> DirectSound::DuplicateSoundBuffer(const std::shared_ptr<SoundBuffer>& original) {
    if (!original) return nullptr;
    BufferDesc desc;
    desc.flags = original->Flags();
    desc.bytes = original->Size();
    desc.format = original->Format();
    // The copy shares the original's bytes, so writes through either are heard by both; the play
    // position and 3D settings are not copied.
    auto copy = std::make_shared<SoundBuffer>(shared_from_this(), desc, original->Data());
    // Without kCtrlVolume or kCtrlFrequency these setters return false and the copy keeps its
    // initial values.
    copy->SetVolume(original->GetVolume());
    copy->SetFrequency(original->GetFrequency());
    return copy;
}

bool DirectSound::SetSpeakerConfig(uint32_t config) {
    // OpenAL Soft picks its output layout when the device opens; the configuration is kept
    // for those who ask.
    if (config < kSpeakerHeadphone || config > kSpeakerSurround) return false;
    m_speakerConfig = config;
    return true;
}

void DirectSound::SetMasterVolume(int32_t hundredths) {
    m_masterVolume = hundredths;
    m_masterGain = GainFromHundredths(hundredths);
    // Other DirectSound objects on the same context keep their buffers' gains.
    m_context->ForEach([this](SoundBuffer* b) {
        if (b->Owner() == this) b->ApplyGain();
    });
}

Listener3D::Settings DirectSound::ListenerSettings() const {
    return m_listener ? m_listener->Committed() : Listener3D::Settings{};
}

bool DirectSound::CommitDeferredSettings() {
    if (m_listener) {
        Listener3D::Settings s = m_listener->m_pending;
        {
            std::lock_guard<std::mutex> lock(m_listener->m_lock);
            // Stored under m_lock, which Committed() takes when buffers read the listener.
            m_listener->m_committed = s;
        }
        // The z component is negated to match OpenAL's coordinates, as in AlVector.
        alListener3f(AL_POSITION, s.position.x, s.position.y, -s.position.z);
        alListener3f(AL_VELOCITY, s.velocity.x, s.velocity.y, -s.velocity.z);
        ALfloat orientation[6] = {s.front.x, s.front.y, -s.front.z, s.top.x, s.top.y, -s.top.z};
        alListenerfv(AL_ORIENTATION, orientation);
        alDopplerFactor(s.doppler);
        // The distance factor is metres per unit: it scales the speed of sound in units.
        if (s.distanceFactor > 0) alSpeedOfSound(343.3f / s.distanceFactor);
    }
    // Re-applying each buffer picks up the new listener position, on which mute at maximum
    // distance depends.
    m_context->ForEach([this](SoundBuffer* b) {
        if (b->Owner() == this && b->Has3D()) b->Commit3D();
    });
    return true;
}

bool DirectSound::HrtfActive() const { return m_context->HrtfActive(); }

// ---------------------------------------------------------------------------------------------
// Secondary buffers

SoundBuffer::SoundBuffer(std::shared_ptr<DirectSound> owner, const BufferDesc& desc,
                         std::shared_ptr<SharedData> data)
    : m_owner(std::move(owner)), m_desc(desc), m_data(std::move(data)), m_frequency(desc.format.rate) {
    // Registration lets the service thread reach this buffer; the destructor unregisters before
    // releasing the source, so Service is never called during destruction.
    m_owner->GetContext().Register(this);
}

SoundBuffer::~SoundBuffer() {
    m_owner->GetContext().Unregister(this);
    std::lock_guard<std::mutex> lock(m_lock);
    ReleaseSourceLocked();
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** pointer) {
    if (!pointer) return false;
    *pointer = nullptr;
    // Comparing against m_desc.bytes - offset avoids overflowing offset + bytes: with 1000 bytes,
    // an offset of 900 allows at most 100.
    if (bytes == 0 || offset >= m_desc.bytes || bytes > m_desc.bytes - offset) return false;
    std::lock_guard<std::mutex> guard(m_data->lock);
    *pointer = m_data->bytes.data() + offset;
    return true;
}

bool SoundBuffer::Unlock(void* pointer, uint32_t bytesWritten) {
    std::lock_guard<std::mutex> guard(m_data->lock);
    uint8_t* p = static_cast<uint8_t*>(pointer);
    uint8_t* begin = m_data->bytes.data();
    // The pointer must lie inside the shared bytes, and the span written must end within them.
    if (p < begin || p > begin + m_data->bytes.size() || bytesWritten > size_t(begin + m_data->bytes.size() - p))
        return false;
    // A dirty buffer gets a fresh upload on its next non-streamed start; streamed playback copies
    // bytes at each refill, so it picks up the change at its next slice.
    if (bytesWritten) m_data->dirty = true;
    return true;
}

bool SoundBuffer::Play(bool loop) {
    std::lock_guard<std::mutex> lock(m_lock);
    // While already playing only the loop flag changes; a streamed buffer reads m_looping at its
    // next refill.
    if (m_playing && m_source) {
        m_looping = loop;
        if (!Streamed()) alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        return true;
    }
    m_looping = loop;
    if (!StartLocked()) return false;
    // The wake shortens the service loop's wait to the active period.
    m_owner->GetContext().Wake();
    return true;
}

bool SoundBuffer::StartLocked() {
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        m_source = 0;
        return false;
    }
    // The pitch is the playback rate over the native rate: 44100 Hz on 22050 Hz data gives 2.0.
    alSourcef(m_source, AL_PITCH, float(m_frequency) / float(m_desc.format.rate));
    Apply3DLocked();
    ApplyGainLocked();
    // Plain stereo skips panning and goes straight to the matching output channels.
    if (m_desc.format.channels == 2 && !Has3D()) alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    // Position tracking restarts at the cursor, which Stop or SetCurrentPosition may have moved.
    m_lastAbs = m_cursor;
    m_lastRing = m_cursor;
    if (Streamed()) {
        m_freeAlBuffers.resize(kQueueDepth);
        alGenBuffers(ALsizei(kQueueDepth), m_freeAlBuffers.data());
        if (alGetError() != AL_NO_ERROR) {
            m_freeAlBuffers.clear();
            ReleaseSourceLocked();
            return false;
        }
        m_queue.clear();
        m_absFront = m_cursor;
        m_nextStart = m_cursor;
        FillQueueLocked();
    } else {
        ALuint buffer = m_data->Upload();
        if (!buffer) {
            ReleaseSourceLocked();
            return false;
        }
        alSourcei(m_source, AL_BUFFER, ALint(buffer));
        alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
        // Playback starts from the saved cursor.
        alSourcei(m_source, AL_BYTE_OFFSET, ALint(m_cursor));
    }
    alSourcePlay(m_source);
    if (alGetError() != AL_NO_ERROR) {
        ReleaseSourceLocked();
        return false;
    }
    m_playing = true;
    return true;
}

void SoundBuffer::ReleaseSourceLocked() {
    if (m_source) {
        alSourceStop(m_source);
        // The buffer is detached before the source is deleted, so a shared upload is no longer
        // attached and can be deleted later.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        m_source = 0;
    }
    // Queued buffers go back to the free list so that every streaming buffer is deleted in one
    // call.
    for (const Segment& s : m_queue) m_freeAlBuffers.push_back(s.alBuffer);
    m_queue.clear();
    if (!m_freeAlBuffers.empty()) {
        alDeleteBuffers(ALsizei(m_freeAlBuffers.size()), m_freeAlBuffers.data());
        m_freeAlBuffers.clear();
    }
    m_playing = false;
}

void SoundBuffer::FillQueueLocked() {
    const uint32_t align = m_desc.format.BlockAlign();
    // Each slice is 1/20 s rounded down to whole frames: 44100 Hz 16-bit stereo gives 176400 / 20
    // = 8820 bytes, and never less than one frame.
    uint32_t segment = std::max(align, m_desc.format.BytesPerSecond() / kSegmentsPerSecond / align * align);
    while (m_queue.size() < kQueueDepth && !m_freeAlBuffers.empty()) {
        if (m_nextStart >= m_desc.bytes) {
            if (!m_looping) break;
            m_nextStart = 0;
        }
        uint32_t length = std::min(segment, m_desc.bytes - m_nextStart);
        // Lengths round down to whole frames unless less than a frame remains: with align 4, 10
        // bytes left queue 8, and 2 bytes left queue 2.
        length = std::max(length / align * align, std::min(align, m_desc.bytes - m_nextStart));
        ALuint b = m_freeAlBuffers.back();
        m_freeAlBuffers.pop_back();
        {
            std::lock_guard<std::mutex> guard(m_data->lock);
            // Bytes are copied under the data lock, so they cannot change from a duplicate
            // mid-copy.
            alBufferData(b, AlFormat(m_desc.format), m_data->bytes.data() + m_nextStart, ALsizei(length),
                         ALsizei(m_desc.format.rate));
        }
        alSourceQueueBuffers(m_source, 1, &b);
        m_queue.push_back({m_nextStart, length, b});
        m_nextStart += length;
    }
}

void SoundBuffer::ReclaimProcessedLocked() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Finished buffers come off the front in queue order, and m_absFront moves to the start of the
    // next unfinished slice.
    while (processed-- > 0 && !m_queue.empty()) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        m_absFront += m_queue.front().length;
        m_queue.erase(m_queue.begin());
        m_freeAlBuffers.push_back(b);
    }
}

// In streamed mode the position is the front slice's start plus the offset into it. Otherwise it
// adds the ring's movement since the last call: with 1000 bytes, going from 900 to 100 adds 200
// when looping and 0 when not.
uint64_t SoundBuffer::AbsolutePositionLocked() {
    ALint offset = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    if (offset < 0) offset = 0;
    if (Streamed()) {
        uint32_t frontLength = m_queue.empty() ? 0 : m_queue.front().length;
        return m_absFront + std::min<uint32_t>(uint32_t(offset), frontLength);
    }
    uint32_t ring = std::min<uint32_t>(uint32_t(offset), m_desc.bytes);
    uint64_t delta = ring >= m_lastRing ? ring - m_lastRing : (m_looping ? m_desc.bytes - m_lastRing + ring : 0);
    m_lastRing = ring;
    return m_lastAbs + delta;
}

// Fires each event whose offset, on any lap, falls in (from, to]: with size 1000 and offset 250,
// from 1100 to 1300 gives k = 1, and 1250 fires. An event fires at most once per call.
void SoundBuffer::FireLocked(uint64_t from, uint64_t to) {
    if (to <= from || m_notify.empty()) return;
    const uint64_t size = m_desc.bytes;
    for (const NotifyPosition& n : m_notify) {
        // Is there a k with from < offset + k * size <= to?
        uint64_t k = from >= n.offset ? (from - n.offset) / size + 1 : 0;
        if (n.offset + k * size <= to && n.event) n.event->Set();
    }
}

bool SoundBuffer::ServiceLocked() {
    if (!m_source || !m_playing) return false;
    ALint state = 0;
    if (Streamed()) {
        // Reclaiming first brings m_absFront up to date before the position is read.
        ReclaimProcessedLocked();
        uint64_t abs = AbsolutePositionLocked();
        FireLocked(m_lastAbs, abs);
        m_lastAbs = abs;
        FillQueueLocked();
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        // A stopped source with an empty queue has played a one-shot pass to its end; with slices
        // still queued it only underran.
        if (state != AL_PLAYING) {
            if (m_queue.empty()) {  // a one-shot pass reached the end of the buffer
                FireLocked(m_lastAbs, m_absFront);
                ReleaseSourceLocked();
                // The cursor is reset so the next Play starts from the beginning.
                m_cursor = 0;
                return false;
            }
            alSourcePlay(m_source);  // ran dry before the next segment came: go on
        }
        return true;
    }
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {  // ended by itself
        // The end of the buffer in absolute bytes is the start of the current lap plus the buffer
        // size.
        FireLocked(m_lastAbs, m_lastAbs - m_lastRing + m_desc.bytes);
        ReleaseSourceLocked();
        m_cursor = 0;
        return false;
    }
    uint64_t abs = AbsolutePositionLocked();
    FireLocked(m_lastAbs, abs);
    m_lastAbs = abs;
    return true;
}

bool SoundBuffer::Service() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ServiceLocked();
}

bool SoundBuffer::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_source) {
        // Servicing first fires notifications up to now and releases a buffer that has already
        // ended; the position is saved only if the source survived.
        ServiceLocked();
        if (m_source) {
            uint64_t abs = AbsolutePositionLocked();
            m_cursor = uint32_t(abs % m_desc.bytes);
            ReleaseSourceLocked();
        }
    }
    m_playing = false;
    return true;
}

bool SoundBuffer::IsPlaying() {
    std::lock_guard<std::mutex> lock(m_lock);
    ServiceLocked();
    return m_playing;
}

bool SoundBuffer::IsLooping() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_looping;
}

bool SoundBuffer::SetCurrentPosition(uint32_t offset) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (offset >= m_desc.bytes) return false;
    // The offset is rounded down to a whole frame: 1001 with align 4 becomes 1000.
    offset -= offset % m_desc.format.BlockAlign();
    if (m_playing && m_source) {
        if (Streamed()) {
            // A streamed buffer rebuilds its queue from the new offset.
            ReleaseSourceLocked();
            m_cursor = offset;
            return StartLocked();
        }
        alSourcei(m_source, AL_BYTE_OFFSET, ALint(offset));
        // Moving m_lastRing along with the offset keeps the jump from counting as played bytes.
        m_lastRing = offset;
        return true;
    }
    m_cursor = offset;
    return true;
}

uint32_t SoundBuffer::GetCurrentPosition() {
    std::lock_guard<std::mutex> lock(m_lock);
    ServiceLocked();
    if (!m_source) return m_cursor;
    // The absolute position folded back into the ring.
    return uint32_t(AbsolutePositionLocked() % m_desc.bytes);
}

bool SoundBuffer::SetVolume(int32_t hundredths) {
    if (!(m_desc.flags & kCtrlVolume) || hundredths < kVolumeMin || hundredths > kVolumeMax) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_volume = hundredths;
    ApplyGainLocked();
    return true;
}

int32_t SoundBuffer::GetVolume() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_volume;
}

bool SoundBuffer::SetFrequency(uint32_t hertz) {
    if (!(m_desc.flags & kCtrlFrequency)) return false;
    // kFrequencyOriginal restores the native rate.
    if (hertz == kFrequencyOriginal) hertz = m_desc.format.rate;
    if (hertz < kFrequencyMin || hertz > kFrequencyMax) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_frequency = hertz;
    if (m_source) alSourcef(m_source, AL_PITCH, float(hertz) / float(m_desc.format.rate));
    return true;
}

uint32_t SoundBuffer::GetFrequency() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frequency;
}

bool SoundBuffer::SetNotificationPositions(const std::vector<NotifyPosition>& positions) {
    if (!Streamed()) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    // Positions can be replaced only while stopped, and only when every one of them is valid.
    if (m_playing) return false;
    for (const NotifyPosition& p : positions)
        if (p.offset >= m_desc.bytes || !p.event) return false;
    m_notify = positions;
    return true;
}

void SoundBuffer::ApplyGain() {
    std::lock_guard<std::mutex> lock(m_lock);
    ApplyGainLocked();
}

bool SoundBuffer::Mute3DLocked() const {
    // In Normal mode the distance is measured from the committed listener position; in
    // HeadRelative mode the position is already relative to the listener.
    if (!Has3D() || !(m_desc.flags & kMute3DAtMaxDistance) || m_active3D.mode == Mode3D::Disable) return false;
    Vec3 d = m_active3D.position;
    if (m_active3D.mode == Mode3D::Normal) {
        Vec3 l = m_owner->ListenerSettings().position;
        d = {d.x - l.x, d.y - l.y, d.z - l.z};
    }
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > m_active3D.maxDistance;
}

void SoundBuffer::ApplyGainLocked() {
    if (!m_source) return;
    // The gain is the buffer volume times the master gain, or zero when muted by distance.
    float gain = Mute3DLocked() ? 0.0f : GainFromHundredths(m_volume) * m_owner->MasterGain();
    alSourcef(m_source, AL_GAIN, gain);
}

void SoundBuffer::Apply3DLocked() {
    if (!m_source) return;
    if (!Has3D() || m_active3D.mode == Mode3D::Disable) {
        // A buffer that is not 3D sits on the listener with no rolloff, so it plays at its plain
        // gain.
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_source, AL_POSITION, 0, 0, 0);
        alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
        return;
    }
    // Spatialisation is forced on so the source is positioned even when it is stereo.
    alSourcei(m_source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    alSourcei(m_source, AL_SOURCE_RELATIVE, m_active3D.mode == Mode3D::HeadRelative ? AL_TRUE : AL_FALSE);
    AlVector(m_source, AL_POSITION, m_active3D.position);
    AlVector(m_source, AL_VELOCITY, m_active3D.velocity);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, m_active3D.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, m_active3D.maxDistance);
    // Rolloff comes from the committed listener settings.
    alSourcef(m_source, AL_ROLLOFF_FACTOR, m_owner->ListenerSettings().rolloff);
}

void SoundBuffer::Commit3D() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_active3D = m_pending3D;
    Apply3DLocked();
    ApplyGainLocked();
}

namespace {
template <typename Set>
bool Set3D(SoundBuffer& b, bool deferred, Set set) {
    // Each setter's lambda takes m_lock and releases it before Commit3D takes it again, since the
    // mutex is not recursive.
    if (!b.Has3D()) return false;
    set();
    if (!deferred) b.Commit3D();
    return true;
}
}  // namespace

bool SoundBuffer::SetPosition3D(Vec3 p, bool deferred) {
    return Set3D(*this, deferred, [&] { std::lock_guard<std::mutex> l(m_lock); m_pending3D.position = p; });
}
bool SoundBuffer::SetVelocity3D(Vec3 v, bool deferred) {
    return Set3D(*this, deferred, [&] { std::lock_guard<std::mutex> l(m_lock); m_pending3D.velocity = v; });
}
bool SoundBuffer::SetMinDistance3D(float d, bool deferred) {
    // !(d > 0) rejects NaN as well as zero and negative distances.
    if (!(d > 0)) return false;
    return Set3D(*this, deferred, [&] { std::lock_guard<std::mutex> l(m_lock); m_pending3D.minDistance = d; });
}
bool SoundBuffer::SetMaxDistance3D(float d, bool deferred) {
    if (!(d > 0)) return false;
    return Set3D(*this, deferred, [&] { std::lock_guard<std::mutex> l(m_lock); m_pending3D.maxDistance = d; });
}
bool SoundBuffer::SetMode3D(Mode3D mode, bool deferred) {
    return Set3D(*this, deferred, [&] { std::lock_guard<std::mutex> l(m_lock); m_pending3D.mode = mode; });
}

SoundBuffer::Params3D SoundBuffer::Get3D() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns the committed values, not any deferred ones still pending.
    return m_active3D;
}

}  // namespace sound
