/*
 * Implements playable buffers over the platform sound layer's secondary buffers. BSndBuffer
 * creates or adopts one layer buffer and keeps play and pause flags beside it, so that a pause
 * resumes from the same cursor; it can also place an end-of-play event just before the buffer's
 * end. BSndBufferStreaming turns a two-second looping buffer into a double buffer. Its Play fills
 * the first half, then a worker thread waits on half-entry notifications and copies the next chunk
 * from FillData into the half that playback has just left. Stop, Seek and DestroyBuffer end that
 * worker through a stop event and join it before the buffer is used again.
 */
#include "audio/bsnd_buffer.h"

#include <algorithm>
#include <pthread.h>

#include <cstring>

#include "audio/volume_table.h"

namespace {
constexpr uint32_t kPlainFlags = sound::kCtrlFrequency | sound::kCtrlPan | sound::kCtrlVolume |
                                 sound::kGetCurrentPosition2 | sound::kLocDefer;  // 0x500e0
constexpr uint32_t kEndMargin = 16;  // the end notification sits this far before the end

// ST3D_MEDIUM and ST3D_ENHANCED pick the two HRTF algorithms; any other type, ST3D_NORMAL
// included, gets no virtualisation.
sound::Algorithm3D AlgorithmOf(int soundType) {
    switch (soundType) {
        case ST3D_MEDIUM: return sound::Algorithm3D::HrtfFull;
        case ST3D_ENHANCED: return sound::Algorithm3D::HrtfLight;
        default: return sound::Algorithm3D::NoVirtualization;
    }
}
}  // namespace

BSndBuffer::BSndBuffer(std::shared_ptr<BSoundState> sound) : m_sound(std::move(sound)) {}

// The qualified call runs this class's DestroyBuffer even from the destructor, where virtual
// dispatch would not reach a subclass.
BSndBuffer::~BSndBuffer() { BSndBuffer::DestroyBuffer(); }

int BSndBuffer::GetMaxVolume() { return 63; }
uint32_t BSndBuffer::GetBufferFlags() { return kPlainFlags; }

bool BSndBuffer::CreateBuffer(const SoundFormat& format, int bytes, bool notify) {
    // An uninitialised system makes creation fail, and so does a zero or negative size.
    if (!m_sound->initialised || bytes <= 0) return false;
    DestroyBuffer();
    sound::BufferDesc desc;
    desc.flags = GetBufferFlags() | (notify ? uint32_t(sound::kCtrlPositionNotify) : 0u);
    // Rounds the size up to a multiple of 32: for example, 100 bytes become 128, while 352800
    // stays as it is.
    desc.bytes = (uint32_t(bytes) + 31u) & ~31u;
    desc.format.rate = uint32_t(format.rate);
    desc.format.channels = uint16_t(format.Channels());
    desc.format.bits = uint16_t(format.is16bit ? 16 : 8);
    desc.algorithm = AlgorithmOf(m_sound->soundType);
    auto buffer = m_sound->device->CreateSoundBuffer(desc);
    if (!buffer) return false;
    // The layer starts a buffer with the format's silence (0x80 for 8-bit).
    int timeLength = int(int64_t(desc.bytes) * 1000 / desc.format.BytesPerSecond());
    return AdoptBuffer(std::move(buffer), int(desc.bytes), timeLength, notify);
}

bool BSndBuffer::AdoptBuffer(std::shared_ptr<sound::SoundBuffer> buffer, int size, int timeLength, bool notify) {
    m_buffer = std::move(buffer);
    m_size = size;
    m_timeLength = timeLength;
    // Asking for notification is only honoured if the created buffer really reports the
    // position-notify flag; otherwise the buffer is dropped and creation fails.
    m_hasNotify = notify && (m_buffer->Flags() & sound::kCtrlPositionNotify);
    if (notify && !m_hasNotify) {
        m_buffer.reset();
        return false;
    }
    m_created = true;
    // A new buffer always starts at full volume, 63 on the script scale.
    SetVolume(63);
    return true;
}

// Resets every flag and drops the end event and the notification list, so a later CreateBuffer
// starts from a clean state.
void BSndBuffer::DestroyBuffer() {
    if (m_buffer) m_buffer->Stop();
    m_buffer.reset();
    m_created = false;
    m_hasNotify = false;
    m_endEvent.reset();
    m_endEventCreated = false;
    m_notifyPositions.clear();
    m_playing = false;
    m_paused = false;
}

bool BSndBuffer::SetNotify(const BSndNotifyPosition* positions, int count, bool endEvent) {
    // Needs a buffer made with notify; a null list is only accepted when count is zero.
    if (!m_created || !m_hasNotify || count < 0 || (count > 0 && !positions)) return false;
    std::vector<sound::NotifyPosition> list;
    for (int i = 0; i < count; ++i) list.push_back({positions[i].offset, positions[i].event});
    if (endEvent) {
        // The end event is made once and reused by later calls until DestroyBuffer drops it.
        if (!m_endEventCreated) {
            m_endEvent = std::make_shared<sound::Event>(true);
            m_endEventCreated = true;
        }
        // The end mark sits kEndMargin bytes before the end of the buffer.
        list.push_back({uint32_t(m_size) - kEndMargin, m_endEvent});
    }
    // The stored list only changes when the layer accepts the new positions, so a failure keeps
    // the previous set.
    if (!m_buffer->SetNotificationPositions(list)) return false;
    m_notifyPositions = std::move(list);
    return true;
}

void* BSndBuffer::LockBuffer(int offset, unsigned bytes) {
    if (!m_created || offset < 0) return nullptr;
    void* p = nullptr;
    // A failed lock returns null, which UnlockBuffer then ignores.
    return m_buffer->Lock(uint32_t(offset), bytes, &p) ? p : nullptr;
}

void BSndBuffer::UnlockBuffer(void* pointer, unsigned bytes) {
    if (m_created && pointer) m_buffer->Unlock(pointer, bytes);
}

void BSndBuffer::SetVolume(int volume) {
    if (!m_created) return;
    // Scales to this class's maximum before clamping: with the base maximum of 63 the value passes
    // through, while a maximum of 31 would turn 63 into 31. Inputs outside the range end up at 0
    // or 63.
    int effective = volume * GetMaxVolume() / 63;
    effective = std::clamp(effective, 0, 63);
    m_buffer->SetVolume(audio::VolumeToHundredths(effective));
}

int BSndBuffer::GetVolume() {
    if (!m_created) return 0;
    int index = audio::HundredthsToVolume(m_buffer->GetVolume());
    int max = GetMaxVolume();
    // Inverts the scaling of SetVolume; a maximum of 0 reads as volume 0 rather than dividing by
    // zero.
    return max > 0 ? index * 63 / max : 0;
}

bool BSndBuffer::SetFrequency(unsigned hertz) { return m_created && m_buffer->SetFrequency(hertz); }
unsigned BSndBuffer::GetFrequency() { return m_created ? m_buffer->GetFrequency() : 0; }

bool BSndBuffer::Play() {
    // Without a buffer, playing reports success and has no effect, which matches the silent
    // systems.
    if (!m_created) return true;
    if (m_endEvent) m_endEvent->Reset();
    m_buffer->Stop();
    // Every Play restarts from offset 0, with the end event cleared first so that a previous end
    // does not count.
    m_buffer->SetCurrentPosition(0);
    m_playing = true;
    // A paused buffer is only marked as playing; it starts when Pause(false) arrives.
    if (m_paused) return true;
    return StartBuffer();
}

bool BSndBuffer::StartBuffer() {
    if (m_buffer->Play(m_loop)) return true;
    m_playing = false;
    return false;
}

bool BSndBuffer::StopLayerBuffer() { return m_buffer->Stop(); }

bool BSndBuffer::Stop() {
    if (!m_created) return false;
    // The layer is only stopped when it could be running; the paused flag itself is kept.
    if (m_playing || m_paused) StopLayerBuffer();
    m_playing = false;
    return true;
}

bool BSndBuffer::Pause(bool pause) {
    if (!m_created) return false;
    // Repeating the current pause state does nothing and still reports success.
    if (pause == m_paused) return true;
    m_paused = pause;
    // Pausing or resuming a buffer that is not playing only records the flag.
    if (!m_playing) return true;
    if (pause) {
        if (m_buffer->IsPlaying())
            StopLayerBuffer();  // keeps the play cursor
        else
            m_playing = false;  // it had already ended
        return true;
    }
    // Resuming continues from the cursor kept by StopLayerBuffer, because Play's rewind is not
    // repeated here.
    return StartBuffer();
}

bool BSndBuffer::IsPlaying() {
    if (!m_created) return false;
    // While paused, the layer is stopped, so the recorded state answers instead.
    if (m_paused && m_playing) return true;
    return m_buffer->IsPlaying();
}

bool BSndBuffer::IsPaused() { return m_created && m_paused; }

bool BSndBuffer::WaitEndOfPlay(int milliseconds) {
    if (!m_created) return false;
    // Without an end event there is nothing to wait for, so the end counts as already reached.
    if (!m_endEvent) return true;
    // Any negative time waits without limit, and 0 only polls the event.
    return m_endEvent->Wait(milliseconds < 0 ? sound::kInfinite : uint32_t(milliseconds));
}

bool BSndBuffer::IsEndOfPlay() { return WaitEndOfPlay(0); }

// ---------------------------------------------------------------------------------------------

BSndBufferStreaming::BSndBufferStreaming(std::shared_ptr<BSoundState> sound) : BSndBuffer(std::move(sound)) {
    // The layer buffer always loops, as the double buffer circulates; whether the source itself
    // repeats is m_streamLoop instead.
    m_loop = true;
}

BSndBufferStreaming::~BSndBufferStreaming() { BSndBufferStreaming::DestroyBuffer(); }

bool BSndBufferStreaming::CreateStreamingBuffer(const SoundFormat& format) {
    // Two seconds of samples: for example, 44100 Hz stereo 16-bit gives 2 × 44100 × 2 × 2 = 352800
    // bytes.
    int bytes = 2 * format.rate * format.Channels() * format.BytesPerValue();
    if (!CreateBuffer(format, bytes, true)) return false;
    // The transfer area holds one half of the buffer, which is the amount the worker writes per
    // turn.
    m_transfer.assign(size_t(m_size / 2), 0);
    return true;
}

void BSndBufferStreaming::DestroyBuffer() {
    // The worker is stopped and joined before the base class releases the buffer that it writes
    // into.
    if (m_created) Stop();
    EndWorker();
    BSndBuffer::DestroyBuffer();
    m_transfer.clear();
}

bool BSndBufferStreaming::SetStreamNotifications() {
    const uint32_t half = uint32_t(m_size) / 2;
    // Each half signals 32 bytes after playback enters it, and the end event is added as well.
    BSndNotifyPosition positions[2] = {{32, m_firstHalf}, {half + 32, m_secondHalf}};
    return SetNotify(positions, 2, true);
}

bool BSndBufferStreaming::Play(float startSeconds) {
    if (!m_created) return true;
    // A second Play while playing is ignored; use Seek to restart at another point.
    if (m_playing) return true;
    EndWorker();  // a worker that ended by itself is still to be joined
    RewindSource();
    if (startSeconds > 0) SeekSource(startSeconds);

    const int half = m_size / 2;
    void* first = LockBuffer(0, unsigned(half));
    if (!first) return false;
    // Only the first half is filled up front; the worker's first turn writes the second half once
    // playback enters the first.
    FillData(first, half, m_streamLoop);
    UnlockBuffer(first, unsigned(half));

    m_firstHalf->Reset();
    m_secondHalf->Reset();
    if (!SetStreamNotifications()) return false;
    m_stopEvent = std::make_shared<sound::Event>(false);
    m_workerDone = false;
    m_refills = 0;
    // The worker must see the buffer playing before it can end it.
    m_playing = true;
    // The worker is started before the layer plays, so that the first half-entry signal is not
    // missed.
    m_worker = std::thread([this] { Worker(); });
    // The base Play rewinds to 0 and starts the looping layer buffer.
    if (!BSndBuffer::Play()) {
        EndWorker();
        m_playing = false;
        return false;
    }
    return true;
}

void BSndBufferStreaming::Worker() {
    pthread_setname_np(pthread_self(), "kav-stream");
    const uint32_t half = uint32_t(m_size) / 2;
    // Chunks that end early are padded with the format's silence value.
    const uint8_t silence = m_buffer->Format().bits == 8 ? 0x80 : 0;
    // WaitAny reports an index into this list: 0 is stop, 1 is the first half and 2 is the second
    // half.
    const std::vector<sound::Event*> events = {m_stopEvent.get(), m_firstHalf.get(), m_secondHalf.get()};
    bool ranOut = false;
    int silentTurns = 0;
    for (;;) {
        // After the source runs out, and unless it loops, the turn holding the last data and two
        // silent halves are written; on the third check the loop ends and the buffer is stopped.
        if (ranOut && !m_streamLoop && ++silentTurns >= 3) break;
        std::fill(m_transfer.begin(), m_transfer.end(), silence);
        // Prepares the next chunk before waiting, so that the copy after the signal is quick.
        if (!ranOut) ranOut = !FillData(m_transfer.data(), int(half), m_streamLoop);
        int which = sound::WaitAny(events, sound::kInfinite);
        // A stop request leaves at once, without stopping the layer buffer or clearing m_playing;
        // Stop does those.
        if (which == 0) {
            m_workerDone = true;
            return;
        }
        // Play has entered one half: the other one is free.
        uint32_t offset = which == 1 ? half : 0;
        void* p = nullptr;
        if (m_buffer->Lock(offset, half, &p)) {
            std::memcpy(p, m_transfer.data(), half);
            m_buffer->Unlock(p, half);
        }
        // Counts a turn even when the lock fails and nothing was copied.
        ++m_refills;
    }
    m_buffer->Stop();
    m_playing = false;
    m_workerDone = true;
}

void BSndBufferStreaming::EndWorker() {
    if (!m_worker.joinable()) return;
    // Must run on a thread other than the worker, since it joins the worker.
    m_stopEvent->Set();
    m_worker.join();
}

bool BSndBufferStreaming::Stop() {
    if (!m_created) return false;
    if (m_playing || m_paused) StopLayerBuffer();
    EndWorker();
    m_playing = false;
    return true;
}

bool BSndBufferStreaming::Pause(bool pause) {
    if (!m_created) return false;
    // Resuming a paused, playing stream sets the half and end notifications again before the layer
    // restarts.
    if (!pause && m_paused && m_playing) SetStreamNotifications();
    return BSndBuffer::Pause(pause);
}

void BSndBufferStreaming::Seek(float seconds) {
    // Does nothing unless the stream is playing; otherwise it restarts the worker and refills the
    // first half from the new position.
    if (!m_created || !m_playing) return;
    Stop();
    Play(seconds);
}
