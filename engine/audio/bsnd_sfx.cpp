/*
 * Loads sound effects whole into one device buffer and plays them, optionally at a randomised
 * frequency. Load picks a decoder by name, opens the path or memory image, creates a buffer sized
 * channels × frames × bytes per value, fills it with one Read and closes the decoder. Unless the
 * sound system reports precise status, playing is judged by the effect's own millisecond clock,
 * which Pause shifts. BSndSfx3D applies default 3D settings after loading or duplication.
 */
#include "audio/bsnd_sfx.h"

#include <cstdlib>
#include <vector>

#include "audio/audio_clock.h"
#include "audio/bsnd_file.h"

namespace {
constexpr uint32_t kSfxFlags = 0x500e0;
constexpr uint32_t kSfx3DFlags = sound::kCtrl3D | sound::kCtrlFrequency | sound::kCtrlVolume |
                                 sound::kGetCurrentPosition2 | sound::kMute3DAtMaxDistance |
                                 sound::kLocDefer;  // 0x700b0
}  // namespace

int BSndSfx::GetMaxVolume() { return m_sound->initialised ? m_sound->globalSfxVolume : 0; }
uint32_t BSndSfx::GetBufferFlags() { return kSfxFlags; }

bool BSndSfx::LoadFromFile(const std::string& path) { return Load(path, &path, nullptr, 0); }

bool BSndSfx::LoadFromFileInMemory(const std::string& name, const void* data, int length) {
    return Load(name, nullptr, data, length);
}

bool BSndSfx::Load(const std::string& name, const std::string* path, const void* data, int length) {
    // With no sound system, loading reports success without a buffer so the caller carries on.
    if (!m_sound->initialised) return true;  // the game runs silently
    std::unique_ptr<BSndFile> decoder = CreateDecoder(name);
    if (!decoder) return false;
    bool opened = path ? decoder->Open(*path, true) : decoder->OpenFromMemory(data, length);
    if (!opened) return false;

    SoundFormat format = decoder->GetFormat();
    int64_t values = int64_t(format.Channels()) * decoder->GetLength();
    int64_t bytes = values * format.BytesPerValue();
    // Refuses empty sounds and sizes beyond int.
    if (values <= 0 || bytes > 0x7FFFFFFF || !CreateBuffer(format, int(bytes), false)) return false;

    void* p = LockBuffer(0, unsigned(bytes));
    if (!p) return false;
    // A short read discards the buffer, unlocking with nothing written.
    if (decoder->Read(p, int(values)) < values) {
        UnlockBuffer(p, 0);
        DestroyBuffer();
        return false;
    }
    UnlockBuffer(p, unsigned(bytes));
    decoder->Close();
    m_baseFrequency = format.rate;
    return true;
}

bool BSndSfx::DuplicateInto(BSndSfx& copy) {
    if (!m_created) return false;
    auto buffer = m_sound->device->DuplicateSoundBuffer(m_buffer);
    if (!buffer) return false;
    copy.m_baseFrequency = m_baseFrequency;
    return copy.AdoptBuffer(std::move(buffer), m_size, m_timeLength, m_hasNotify);
}

std::shared_ptr<BSndSfx> BSndSfx::Duplicate() {
    auto copy = std::make_shared<BSndSfx>(m_sound);
    // The copy is returned even if duplication fails, then without a buffer.
    DuplicateInto(*copy);
    return copy;
}

bool BSndSfx::StartWithFrequency() {
    if (m_randomFrequency) {
        // rand() % 2000 spans 0 to 1999, so base 22050 gives 21050 to 23049; a value outside the
        // device's range keeps the current frequency, and a refused one falls back to the base.
        int f = std::rand() % 2000 + m_baseFrequency - 1000;
        const sound::Caps& caps = m_sound->caps;
        if (f >= int(caps.minSecondarySampleRate) && f <= int(caps.maxSecondarySampleRate) &&
            !SetFrequency(unsigned(f)))
            SetFrequency(unsigned(m_baseFrequency));
    }
    // Start of IsPlaying's clock, taken before the buffer starts.
    m_startTime = audio::NowMilliseconds();
    return BSndBuffer::Play();
}

bool BSndSfx::Play() {
    if (StartWithFrequency()) return true;
    // Only a randomised start gets a second try, at the base frequency.
    if (!m_randomFrequency) return false;
    SetFrequency(unsigned(m_baseFrequency));
    return BSndBuffer::Play();
}

bool BSndSfx::Pause(bool pause) {
    bool before = m_paused;
    bool result = BSndBuffer::Pause(pause);
    // Only an actual change moves the clock: started at 1000, paused at 1500 and resumed at 2500,
    // the start becomes 2000, so 500 ms count as played.
    if (m_paused != before) {
        uint32_t now = audio::NowMilliseconds();
        if (m_paused)
            m_pauseStartTime = now;
        else
            m_startTime += now - m_pauseStartTime;
    }
    return result;
}

bool BSndSfx::IsPlaying() {
    if (m_sound->preciseStatus) return BSndBuffer::IsPlaying();
    if (!m_created || !m_sound->initialised || !m_playing) return false;
    if (m_loop) return true;
    // A paused effect's clock stands still.
    uint32_t now = m_paused ? m_pauseStartTime : audio::NowMilliseconds();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter;
    // once it exceeds the length the effect is marked stopped.
    if (uint32_t(m_timeLength) >= now - m_startTime) return true;
    m_playing = false;
    return false;
}

// ---------------------------------------------------------------------------------------------

uint32_t BSndSfx3D::GetBufferFlags() { return kSfx3DFlags; }

bool BSndSfx3D::LoadFromFile(const std::string& path) {
    if (!BSndSfx::LoadFromFile(path)) return false;
    Init3D();
    return true;
}

bool BSndSfx3D::LoadFromFileInMemory(const std::string& name, const void* data, int length) {
    if (!BSndSfx::LoadFromFileInMemory(name, data, length)) return false;
    Init3D();
    return true;
}

std::shared_ptr<BSndSfx> BSndSfx3D::Duplicate() {
    auto copy = std::make_shared<BSndSfx3D>(m_sound);
    if (DuplicateInto(*copy)) copy->Init3D();
    return copy;
}

void BSndSfx3D::Init3D() {
    // Later 3D setters do nothing when the buffer lacks 3D support.
    m_has3D = m_created && m_buffer->Has3D();
    if (!m_has3D) return;
    m_buffer->SetPosition3D({0, 0, 0}, true);
    m_buffer->SetVelocity3D({0, 0, 0}, true);
    m_buffer->SetMinDistance3D(m_sound->defaultMinDistance, true);
    m_buffer->SetMaxDistance3D(m_sound->defaultMaxDistance, true);
    m_buffer->SetMode3D(sound::Mode3D::Normal, true);
}

void BSndSfx3D::SetPosition_3D(float x, float y, float z) {
    if (m_has3D) m_buffer->SetPosition3D({x, y, z}, true);
}
void BSndSfx3D::SetVelocity_3D(float x, float y, float z) {
    if (m_has3D) m_buffer->SetVelocity3D({x, y, z}, true);
}
void BSndSfx3D::SetMinDistance_3D(float distance) {
    if (m_has3D) m_buffer->SetMinDistance3D(distance, true);
}
void BSndSfx3D::SetMaxDistance_3D(float distance) {
    if (m_has3D) m_buffer->SetMaxDistance3D(distance, true);
}
