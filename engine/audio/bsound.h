// The sound systems: BSound owns the device and the global volumes, BSound3D adds the
// 3D listener. Buffers keep the system's state alive through BSoundState, so an effect
// that outlives its system simply falls silent.
#pragma once
#include <cstdint>
#include <memory>

#include "audio/sound_format.h"
#include "platform/sound/sound_device.h"

class BSndStream;
class BSndSfx;
class BSndSfx3D;

// Speaker types of SetSpeakerType.
enum { SPEAKER_HEADPHONE = 0, SPEAKER_MONO = 1, SPEAKER_QUADS = 2, SPEAKER_STEREO = 3, SPEAKER_SURROUND = 4 };
// Sound types of SetSoundType_3D.
// (no virtualisation, full and light head-related transfer functions)
enum { ST3D_NORMAL = 0, ST3D_MEDIUM = 1, ST3D_ENHANCED = 2 };

struct BSoundState {
    bool initialised = false;
    std::shared_ptr<sound::DirectSound> device;
    std::shared_ptr<sound::PrimaryBuffer> primary;
    sound::Caps caps;
    void* window = nullptr;
    int32_t globalSfxVolume = 63;
    int32_t globalStreamVolume = 63;
    bool preciseStatus = false;  // never set: effects end by their nominal length
    // BSound3D
    bool using3D = false;
    sound::Listener3D* listener = nullptr;
    float defaultMaxDistance = 2000.0f;
    float defaultMinDistance = 160.0f;
    int32_t soundType = ST3D_NORMAL;
};

class BSound {
public:
    BSound();
    virtual ~BSound();
    BSound(const BSound&) = delete;
    BSound& operator=(const BSound&) = delete;

    // `window` is the game window (it only identifies the owner); a null format means
    // 44100 Hz, 16-bit, stereo.
    virtual bool Init(void* window = nullptr, const SoundFormat* format = nullptr);
    bool IsSoundHardwarePresent() const { return m_state->initialised; }

    std::shared_ptr<BSndStream> CreateStream();
    std::shared_ptr<BSndSfx> CreateSfx();
    std::shared_ptr<BSndSfx> DuplicateSfx(BSndSfx& sfx);

    void SetMasterVolume(int volume);
    int GetMasterVolume() const;
    void SetGlobalSfxVolume(int volume);
    void SetGlobalStreamVolume(int volume);
    int GetGlobalSfxVolume() const;
    int GetGlobalStreamVolume() const;
    void SetSpeakerType(int type);

    const std::shared_ptr<BSoundState>& State() const { return m_state; }

protected:
    std::shared_ptr<BSoundState> m_state;
};

class BSound3D : public BSound {
public:
    bool Init(void* window = nullptr, const SoundFormat* format = nullptr) override;
    bool Using3D() const { return m_state->using3D; }
    std::shared_ptr<BSndSfx3D> CreateSfx3D();
    std::shared_ptr<BSndSfx3D> DuplicateSfx3D(BSndSfx3D& sfx);

    void SetSoundType_3D(int type);
    int GetSoundType_3D() const { return m_state->soundType; }
    void ApplyAllChanges_3D();
    void SetDistanceFactor_3D(float factor);
    void SetDoppler_3D(bool on);
    void SetListenerPosition_3D(float x, float y, float z);
    void SetListenerOrientation_3D(float frontX, float frontY, float frontZ, float topX, float topY, float topZ);
    void SetListenerVelocity_3D(float x, float y, float z);
    void SetMaxDistance_3D(float distance) { m_state->defaultMaxDistance = distance; }
    float GetMaxDistance_3D() const { return m_state->defaultMaxDistance; }
    void SetMinDistance_3D(float distance) { m_state->defaultMinDistance = distance; }
    float GetMinDistance_3D() const { return m_state->defaultMinDistance; }
};

namespace audio {
// The device name the next Init opens (empty: the default output). Lets tests reach the
// path where no device can be opened.
void SetOutputDeviceForTesting(const char* name);
}  // namespace audio
