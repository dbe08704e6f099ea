// The engine's volume scale: 0 ... 63, mapped to attenuation in hundredths of a decibel.
#pragma once
#include <cstdint>

namespace audio {

constexpr int kVolumeSteps = 64;
extern const int32_t kVolumeTable[kVolumeSteps];

// table[v], with v below 0 using entry 0 and above 63 entry 63.
int32_t VolumeToHundredths(int volume);
// The first index whose table value is not below `hundredths` (63 if none).
int HundredthsToVolume(int32_t hundredths);

}  // namespace audio
