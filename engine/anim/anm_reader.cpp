/*
 * Reads the ANM block: the tag, a u16 animation count, then for each animation a length-prefixed
 * name, an f32 speed, a u8 loop flag, a u16 frame count and each frame's u16 key. With a sound
 * bank, each frame also carries a slot name that must be DK_SND_FRM and a sound list. The
 * animation then ends with a slot name that is not checked and its own sound list. Each failure
 * logs one message and stops the whole block.
 */
#include "anim/anm_reader.h"

#include <cmath>
#include <string>

#include "frame/diagnostics.h"

namespace kav {
namespace {

constexpr const char* kCutShort = "DkObject::CreateFromOBJ: Animation block cut short";

// A u16 length followed by that many bytes; a zero length reads nothing more and leaves the string
// empty.
bool ReadString(Reader& read, std::string& value) {
    uint16_t length = 0;
    if (!ReadU16(read, length)) return false;
    value.assign(length, '\0');
    return length == 0 || ReadExact(read, value.data(), length);
}

// A count of u8 sound indices; 128..255 name no sound, 0..127 must be inside the bank.
// 0 = read, -1 = failed (already logged).
int ReadSoundList(Reader& read, const std::vector<AnimSoundPtr>& bank, std::vector<AnimSoundPtr>& sounds) {
    uint8_t count = 0;
    if (!ReadU8(read, count)) {
        ErrorMessage("%s", kCutShort);
        return -1;
    }
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t raw = 0;
        if (!ReadU8(read, raw)) {
            ErrorMessage("%s", kCutShort);
            return -1;
        }
        // Reading the byte as signed turns 128..255 negative, and skipping those leaves the list
        // shorter than its count.
        const int8_t index = int8_t(raw);
        if (index < 0) continue;
        if (size_t(index) >= bank.size()) {
            ErrorMessage("Error index sound out of range");
            return -1;
        }
        sounds.push_back(bank[size_t(index)]);
    }
    return 0;
}

// One animation record; false after logging.
bool ReadAnimation(Reader& read, const std::vector<AnimSoundPtr>* bank, AnimationRecord& a) {
    uint8_t loop = 0;
    uint16_t frameCount = 0;
    if (!ReadString(read, a.name) || !ReadF32(read, a.fps) || !ReadU8(read, loop) || !ReadU16(read, frameCount)) {
        ErrorMessage("%s", kCutShort);
        return false;
    }
    a.loop = loop != 0;
    // A negative speed would run the frame position below the first frame.
    if (!(a.fps >= 0.0f) || !std::isfinite(a.fps)) {
        ErrorMessage("DkObject::CreateFromOBJ: Animation '%s' in this object has an invalid FPS (%g)",
                     a.name.c_str(), double(a.fps));
        return false;
    }
    for (uint16_t f = 0; f < frameCount; ++f) {
        AnimationFrame frame;
        uint16_t key = 0;
        if (!ReadU16(read, key)) {
            ErrorMessage("%s", kCutShort);
            return false;
        }
        frame.key = key;
        if (bank) {
            std::string slot;
            if (!ReadString(read, slot)) {
                ErrorMessage("%s", kCutShort);
                return false;
            }
            if (slot != "DK_SND_FRM") {
                ErrorMessage("Load animation slot sound");
                return false;
            }
            if (ReadSoundList(read, *bank, frame.sounds) < 0) return false;
        }
        a.frames.push_back(std::move(frame));
    }
    // This is checked only after all frames are read. A zero speed is accepted for 0 or 1 frames,
    // and the 0.0001 bound also rejects speeds that are nearly zero.
    if (frameCount >= 2 && std::fabs(a.fps) < 0.0001f) {
        ErrorMessage("DkObject::CreateFromOBJ: Animation '%s' in this object has more than one frame, but FPS is 0",
                     a.name.c_str());
        return false;
    }
    // One frame gives nothing to loop over, so the loop flag is dropped whatever the file said.
    if (frameCount == 1) a.loop = false;
    if (bank) {
        std::string slot;  // the animation's slot name is not checked
        if (!ReadString(read, slot)) {
            ErrorMessage("%s", kCutShort);
            return false;
        }
        if (ReadSoundList(read, *bank, a.sounds) < 0) return false;
    }
    return true;
}

}  // namespace

int32_t ReadAnimationBlock(Reader& read, AnimationTable& table, const std::vector<AnimSoundPtr>* soundBank) {
    table.Clear();
    if (!ReadTag(read, "ANM")) {
        ErrorMessage("DkObject::CreateFromOBJ: Cannot find 'ANM' header");
        return -1;
    }
    uint16_t count = 0;
    if (!ReadU16(read, count)) {
        ErrorMessage("%s", kCutShort);
        return -1;
    }
    // Records are appended one by one, so those read before a failure stay; a repeated name points
    // the name map at the later record.
    for (uint16_t i = 0; i < count; ++i) {
        AnimationRecord record;
        if (!ReadAnimation(read, soundBank, record)) return -1;
        table.Append(std::move(record));
    }
    // This equals the count read, since duplicate names are still appended.
    return int32_t(table.animations.size());
}

}  // namespace kav
