// Playable sound buffers: BSndBuffer wraps one secondary buffer of the sound layer,
// BSndBufferStreaming adds a two-second double buffer refilled by a worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "audio/bsound.h"
#include "audio/sound_format.h"
#include "platform/sound/sound_device.h"

struct BSndNotifyPosition {
    uint32_t offset = 0;
    sound::EventPtr event;
};

class BSndBuffer {
public:
    static constexpr int kInfinite = -1;

    explicit BSndBuffer(std::shared_ptr<BSoundState> sound);
    BSndBuffer(const BSndBuffer&) = delete;
    BSndBuffer& operator=(const BSndBuffer&) = delete;

    virtual bool CreateBuffer(const SoundFormat& format, int bytes, bool notify);
    virtual void DestroyBuffer();
    virtual bool Play();
    virtual bool Stop();
    virtual bool Pause(bool pause);
    virtual bool IsPlaying();
    virtual bool IsPaused();
    virtual bool WaitEndOfPlay(int milliseconds = kInfinite);
    virtual bool IsEndOfPlay();
    virtual ~BSndBuffer();
    virtual int GetMaxVolume();
    virtual uint32_t GetBufferFlags();

    bool SetNotify(const BSndNotifyPosition* positions, int count, bool endEvent = false);
    void* LockBuffer(int offset, unsigned bytes);
    void UnlockBuffer(void* pointer, unsigned bytes);
    void SetVolume(int volume);
    int GetVolume();
    bool SetFrequency(unsigned hertz);
    unsigned GetFrequency();
    void SetLoop(bool loop) { m_loop = loop; }
    bool IsLooping() const { return m_loop; }
    int GetTimeLength() const { return m_created ? m_timeLength : 0; }

    bool IsCreated() const { return m_created; }
    // The layer buffer, for tests and the 3D effects.
    const std::shared_ptr<sound::SoundBuffer>& LayerBuffer() const { return m_buffer; }

protected:
    // Takes over `buffer` (a duplicate of another effect's buffer).
    bool AdoptBuffer(std::shared_ptr<sound::SoundBuffer> buffer, int size, int timeLength, bool notify);
    bool StartBuffer();  // the play position and the start, shared by Play and resuming
    bool StopLayerBuffer();

    std::shared_ptr<BSoundState> m_sound;
    std::atomic<bool> m_playing{false};
    std::shared_ptr<sound::SoundBuffer> m_buffer;
    bool m_hasNotify = false;  // the notification interface
    sound::EventPtr m_endEvent;
    bool m_created = false;
    std::atomic<bool> m_loop{false};
    bool m_endEventCreated = false;
    bool m_paused = false;
    int m_size = 0;
    int m_timeLength = 0;
    std::vector<sound::NotifyPosition> m_notifyPositions;  // kept so resuming can set them again
};

class BSndBufferStreaming : public BSndBuffer {
public:
    explicit BSndBufferStreaming(std::shared_ptr<BSoundState> sound);
    ~BSndBufferStreaming() override;

    // Two seconds of sound in the given format, with notification.
    bool CreateStreamingBuffer(const SoundFormat& format);
    void DestroyBuffer() override;

    bool Play() override { return Play(0.0f); }
    virtual bool Play(float startSeconds);
    bool Stop() override;
    bool Pause(bool pause) override;
    // Restarts a playing stream at `seconds`.
    virtual void Seek(float seconds);
    void SetLoop(bool loop) { m_streamLoop = loop; }
    bool IsLooping() const { return m_streamLoop; }

    // Whether the worker thread exists (joinable) — for tests.
    bool HasWorker() const { return m_worker.joinable(); }
    bool WorkerFinished() const { return m_workerDone; }
    // Halves the worker has refilled since the last Play.
    int Refills() const { return m_refills; }

protected:
    // The source hooks.
    virtual void RewindSource() {}
    virtual void SeekSource(float seconds) {}
    virtual bool FillData(void* buffer, int bytes, bool loop) { return false; }

private:
    void Worker();
    void EndWorker();
    bool SetStreamNotifications();

    std::thread m_worker;
    sound::EventPtr m_stopEvent;
    sound::EventPtr m_firstHalf = std::make_shared<sound::Event>(false);
    sound::EventPtr m_secondHalf = std::make_shared<sound::Event>(false);
    std::vector<uint8_t> m_transfer;
    std::atomic<bool> m_streamLoop{false};
    std::atomic<bool> m_workerDone{false};
    std::atomic<int> m_refills{0};
};
