/*
 * Converts the engine's 0…63 volume to attenuation in hundredths of a decibel and back, using one
 * table that rises from -10000 to 0.
 */
#include "audio/volume_table.h"

namespace audio {

// A logarithmic curve from silence to full volume.
const int32_t kVolumeTable[kVolumeSteps] = {
    -10000, -9226, -8511, -7852, -7243, -6681, -6162, -5684, -5242, -4834, -4457, -4109, -3788,
    -3492,  -3218, -2966, -2733, -2518, -2319, -2136, -1966, -1810, -1666, -1533, -1410, -1297,
    -1192,  -1095, -1006, -923,  -847,  -777,  -712,  -653,  -597,  -546,  -499,  -456,  -416,
    -379,   -345,  -313,  -284,  -257,  -232,  -209,  -188,  -169,  -151,  -134,  -119,  -105,
    -91,    -79,   -68,   -58,   -48,   -40,   -32,   -24,   -17,   -11,   -5,    0};

int32_t VolumeToHundredths(int volume) {
    // Out-of-range input is clamped; for example, 70 becomes 63 and gives 0.
    if (volume < 0) volume = 0;
    if (volume > kVolumeSteps - 1) volume = kVolumeSteps - 1;
    return kVolumeTable[volume];
}

int HundredthsToVolume(int32_t hundredths) {
    // A linear search works because the table is ascending. Input below -10000 gives 0, and input
    // above 0 falls through to 63.
    for (int i = 0; i < kVolumeSteps; ++i)
        if (kVolumeTable[i] >= hundredths) return i;
    return kVolumeSteps - 1;
}

}  // namespace audio
