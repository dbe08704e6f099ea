/*
 * Implements the sound systems on top of one BSoundState shared with every buffer. BSound::Init
 * opens the device and primary buffer, fits the requested format to the device caps and fills the
 * state only after every step succeeded. Until then the volume calls do nothing and return 0.
 * BSound3D::Init takes the listener from the primary buffer and sets its defaults. Each of its
 * listener calls is skipped while no listener is set. The destructor marks the state
 * uninitialised, so effects that still hold it fall silent.
 */
#include "audio/bsound.h"

#include <string>

#include "audio/bsnd_sfx.h"
#include "audio/bsnd_stream.h"
#include "audio/volume_table.h"

namespace audio {
namespace {
// The function-local static holds the device name for the next Init. An empty name opens the
// default output.
std::string& DeviceOverride() {
    static std::string name;
    return name;
}
}  // namespace
// A null name becomes the empty string, which means the default device.
void SetOutputDeviceForTesting(const char* name) { DeviceOverride() = name ? name : ""; }
}  // namespace audio

BSound::BSound() : m_state(std::make_shared<BSoundState>()) {}

BSound::~BSound() {
    // Effects still held elsewhere keep the state; they fall silent with the system.
    m_state->initialised = false;
    m_state->using3D = false;
    // The listener pointer comes from the primary buffer, so it is dropped before the primary
    // buffer is reset.
    m_state->listener = nullptr;
    m_state->primary.reset();
    m_state->device.reset();
}

bool BSound::Init(void* window, const SoundFormat* format) {
    // A second Init keeps the first device and ignores the new window and format.
    if (m_state->initialised) return true;
    m_state->window = window;
    const std::string& name = audio::DeviceOverride();
    auto device = sound::DirectSound::Create(name.empty() ? nullptr : name.c_str());
    // On this or any later failure, the state stays uninitialised and the device objects are
    // released.
    if (!device) return false;
    sound::Caps caps = device->GetCaps();
    auto primary = device->CreatePrimaryBuffer(sound::kPrimaryBuffer | sound::kCtrl3D | sound::kCtrlVolume);
    if (!primary) return false;

    SoundFormat f = format ? *format : SoundFormat{};
    // For example, 16-bit stereo on a device without a 16-bit primary buffer falls back to 8-bit
    // stereo.
    if (f.is16bit && !(caps.flags & sound::kCapsPrimary16Bit)) f.is16bit = 0;
    if (f.stereo && !(caps.flags & sound::kCapsPrimaryStereo)) f.stereo = 0;
    sound::WaveFormat wave;
    wave.rate = uint32_t(f.rate);
    wave.channels = uint16_t(f.Channels());
    wave.bits = uint16_t(f.is16bit ? 16 : 8);
    if (!primary->SetFormat(wave)) return false;

    device->SetSpeakerConfig(sound::kSpeakerHeadphone);
    // The state is only filled once the device, the primary buffer and the format have all
    // succeeded.
    m_state->device = std::move(device);
    m_state->primary = std::move(primary);
    m_state->caps = caps;
    m_state->initialised = true;
    return true;
}

std::shared_ptr<BSndStream> BSound::CreateStream() { return std::make_shared<BSndStream>(m_state); }
std::shared_ptr<BSndSfx> BSound::CreateSfx() { return std::make_shared<BSndSfx>(m_state); }
// Duplicate is virtual, so a 3D effect passed here is copied as a 3D effect.
std::shared_ptr<BSndSfx> BSound::DuplicateSfx(BSndSfx& sfx) { return sfx.Duplicate(); }

void BSound::SetMasterVolume(int volume) {
    if (!m_state->initialised) return;
    // The volume is clamped to 0…63 by the table: 63 gives 0 (full volume) and 0 gives -10000.
    m_state->primary->SetVolume(audio::VolumeToHundredths(volume));
}

int BSound::GetMasterVolume() const {
    if (!m_state->initialised) return 0;
    // For example, a primary volume of -600 reads back as 34, the first entry not below it (-597).
    return audio::HundredthsToVolume(m_state->primary->GetVolume());
}

void BSound::SetGlobalSfxVolume(int volume) {
    // The value is stored unclamped; streams read it back through GetMaxVolume.
    if (m_state->initialised) m_state->globalSfxVolume = volume;
}

void BSound::SetGlobalStreamVolume(int volume) {
    if (m_state->initialised) m_state->globalStreamVolume = volume;
}

int BSound::GetGlobalSfxVolume() const { return m_state->initialised ? m_state->globalSfxVolume : 0; }
int BSound::GetGlobalStreamVolume() const { return m_state->initialised ? m_state->globalStreamVolume : 0; }

void BSound::SetSpeakerType(int type) {
    // The type is sent as an offset from kSpeakerHeadphone, so SPEAKER_STEREO (3) sends
    // kSpeakerHeadphone + 3.
    if (!m_state->initialised || type < SPEAKER_HEADPHONE || type > SPEAKER_SURROUND) return;
    m_state->device->SetSpeakerConfig(sound::kSpeakerHeadphone + uint32_t(type));
}

// ---------------------------------------------------------------------------------------------

bool BSound3D::Init(void* window, const SoundFormat* format) {
    // The base Init returns true early when the device is already open, so a later call still
    // reaches the 3D setup.
    if (!BSound::Init(window, format)) return false;
    if (m_state->using3D) return true;
    sound::Listener3D* listener = m_state->primary->GetListener();
    // Without a listener this returns false, although the base system stays initialised and
    // IsSoundHardwarePresent is true.
    if (!listener) return false;
    m_state->listener = listener;
    m_state->using3D = true;
    // The defaults: at the origin, facing +z with +y up, not moving, Doppler off and rolloff 1.
    listener->SetPosition({0, 0, 0});
    listener->SetOrientation({0, 0, 1}, {0, 1, 0});
    listener->SetVelocity({0, 0, 0});
    listener->SetDopplerFactor(0.0f);
    listener->SetRolloffFactor(1.0f);
    // The listener settings above are deferred, so they only take effect once committed here.
    m_state->device->CommitDeferredSettings();
    return true;
}

std::shared_ptr<BSndSfx3D> BSound3D::CreateSfx3D() { return std::make_shared<BSndSfx3D>(m_state); }
std::shared_ptr<BSndSfx3D> BSound3D::DuplicateSfx3D(BSndSfx3D& sfx) {
    // The static cast relies on BSndSfx3D::Duplicate returning a BSndSfx3D.
    return std::static_pointer_cast<BSndSfx3D>(sfx.Duplicate());
}

// The type is stored without a range check.
void BSound3D::SetSoundType_3D(int type) { m_state->soundType = type; }

void BSound3D::ApplyAllChanges_3D() {
    if (m_state->listener) m_state->device->CommitDeferredSettings();
}

void BSound3D::SetDistanceFactor_3D(float factor) {
    if (m_state->listener) m_state->listener->SetDistanceFactor(factor);
}

void BSound3D::SetDoppler_3D(bool on) {
    // On sets a Doppler factor of 1; off sets 0.
    if (m_state->listener) m_state->listener->SetDopplerFactor(on ? 1.0f : 0.0f);
}

void BSound3D::SetListenerPosition_3D(float x, float y, float z) {
    if (m_state->listener) m_state->listener->SetPosition({x, y, z});
}

void BSound3D::SetListenerOrientation_3D(float frontX, float frontY, float frontZ, float topX, float topY,
                                         float topZ) {
    if (m_state->listener) m_state->listener->SetOrientation({frontX, frontY, frontZ}, {topX, topY, topZ});
}

void BSound3D::SetListenerVelocity_3D(float x, float y, float z) {
    if (m_state->listener) m_state->listener->SetVelocity({x, y, z});
}
