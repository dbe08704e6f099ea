// Bindings of the audio classes: the two sound systems, buffers, effects and streams.
//
// Effects and streams live in shared pointers (sound banks and the engine share them); the
// toolkit hands them to scripts as proxies that hold one reference each.
#include "audio/audio_system.h"
#include "audio/bsnd_sfx.h"
#include "audio/bsnd_stream.h"
#include "audio/bsound.h"
#include "frame/binding/table.h"

namespace {

using kav::bind::Bytes;
using kav::bind::Table;

// The window handle only names the owner of the device; the output format is an optional
// (rate, 16-bit, stereo) tuple.
SoundFormat FormatFrom(PyObject* format) {
    // Starts from SoundFormat's defaults; they stay in place when the argument is null, not a
    // tuple, or not three integers.
    SoundFormat f;
    int rate = 0, is16 = 0, stereo = 0;
    if (format && PyTuple_Check(format) && PyArg_ParseTuple(format, "iii", &rate, &is16, &stereo)) {
        f.rate = rate;
        f.is16bit = is16;
        f.stereo = stereo;
    }
    // A failed PyArg_ParseTuple leaves a Python error set; clearing it makes a malformed format
    // fall back to the defaults instead of raising in the caller.
    PyErr_Clear();
    return f;
}

// Always passes a null window, so only the format tuple from the script reaches Init.
template <class S>
bool InitWith(S* s, PyObject* format) {
    SoundFormat f = FormatFrom(format);
    return s->Init(nullptr, &f);
}

void BindSystems(Table& t) {
    // Hands out the registry's system, which is null until CreateSoundSystems has run.
    t.def("GetBSound", [] { return kav::GetBSound(); });

    // Init takes zero, one or two script arguments. The first argument is ignored in every form,
    // and only the two-argument form uses a format.
    t.cls<BSound>("BSound")
        .ctor(&kav::bind::New<BSound>)
        .method("Init", [](BSound* s) { return s->Init(); }, [](BSound* s, PyObject*) { return s->Init(); },
                [](BSound* s, PyObject*, PyObject* format) { return InitWith(s, format); })
        .method("IsSoundHardwarePresent", [](BSound* s) { return s->IsSoundHardwarePresent(); })
        .method("CreateStream", [](BSound* s) { return s->CreateStream(); })
        .method("CreateSfx", [](BSound* s) { return s->CreateSfx(); })
        .method("DuplicateSfx", [](BSound* s, BSndSfx& sfx) { return s->DuplicateSfx(sfx); })
        .method("SetMasterVolume", [](BSound* s, int v) { s->SetMasterVolume(v); })
        .method("GetMasterVolume", [](BSound* s) { return s->GetMasterVolume(); })
        .method("SetGlobalSfxVolume", [](BSound* s, int v) { s->SetGlobalSfxVolume(v); })
        .method("SetGlobalStreamVolume", [](BSound* s, int v) { s->SetGlobalStreamVolume(v); })
        .method("GetGlobalSfxVolume", [](BSound* s) { return s->GetGlobalSfxVolume(); })
        .method("GetGlobalStreamVolume", [](BSound* s) { return s->GetGlobalStreamVolume(); })
        .method("SetSpeakerType", [](BSound* s, int type) { s->SetSpeakerType(type); });

    // BSound3D inherits the BSound bindings and repeats Init so the three argument forms also
    // reach the 3D system's own Init.
    t.cls<BSound3D>("BSound3D")
        .bases<BSound>()
        .ctor(&kav::bind::New<BSound3D>)
        .method("Init", [](BSound3D* s) { return s->Init(); }, [](BSound3D* s, PyObject*) { return s->Init(); },
                [](BSound3D* s, PyObject*, PyObject* format) { return InitWith(s, format); })
        .method("Using3D", [](BSound3D* s) { return s->Using3D(); })
        .method("CreateSfx3D", [](BSound3D* s) { return s->CreateSfx3D(); })
        .method("DuplicateSfx3D", [](BSound3D* s, BSndSfx3D& sfx) { return s->DuplicateSfx3D(sfx); })
        .method("SetSoundType_3D", [](BSound3D* s, int type) { s->SetSoundType_3D(type); })
        .method("GetSoundType_3D", [](BSound3D* s) { return s->GetSoundType_3D(); })
        .method("ApplyAllChanges_3D", [](BSound3D* s) { s->ApplyAllChanges_3D(); })
        .method("SetDistanceFactor_3D", [](BSound3D* s, float f) { s->SetDistanceFactor_3D(f); })
        .method("SetDoppler_3D", [](BSound3D* s, bool on) { s->SetDoppler_3D(on); })
        .method("SetListenerPosition_3D",
                [](BSound3D* s, float x, float y, float z) { s->SetListenerPosition_3D(x, y, z); })
        .method("SetListenerOrientation_3D",
                [](BSound3D* s, float fx, float fy, float fz, float tx, float ty, float tz) {
                    s->SetListenerOrientation_3D(fx, fy, fz, tx, ty, tz);
                })
        .method("SetListenerVelocity_3D",
                [](BSound3D* s, float x, float y, float z) { s->SetListenerVelocity_3D(x, y, z); })
        .method("SetMaxDistance_3D", [](BSound3D* s, float d) { s->SetMaxDistance_3D(d); })
        .method("GetMaxDistance_3D", [](BSound3D* s) { return s->GetMaxDistance_3D(); })
        .method("SetMinDistance_3D", [](BSound3D* s, float d) { s->SetMinDistance_3D(d); })
        .method("GetMinDistance_3D", [](BSound3D* s) { return s->GetMinDistance_3D(); });
}

// Binds the plain and streaming buffers; the effect and stream classes further down build on them
// through bases.
void BindBuffers(Table& t) {
    // Buffer memory travels to the scripts as an address (0 for none).
    t.cls<BSndBuffer>("BSndBuffer")
        .method("CreateBuffer", [](BSndBuffer* b, PyObject* format, int bytes, bool notify) {
            // An unparsable format still creates a buffer, in the default format, because
            // FormatFrom never fails.
            return b->CreateBuffer(FormatFrom(format), bytes, notify);
        })
        .method("DestroyBuffer", [](BSndBuffer* b) { b->DestroyBuffer(); })
        // Positions need events, which the scripts cannot make: only the end event is offered.
        .method("SetNotify",
                [](BSndBuffer* b, PyObject*, int count) { return count == 0 && b->SetNotify(nullptr, 0); },
                [](BSndBuffer* b, PyObject*, int count, bool end) {
                    // Any nonzero count returns false without calling SetNotify, so scripts can
                    // only set or clear the end event; the position object is never read.
                    return count == 0 && b->SetNotify(nullptr, 0, end);
                })
        .method("LockBuffer",
                [](BSndBuffer* b, int offset, unsigned bytes) {
                    // A failed lock yields the address 0; the same integer must be passed back to
                    // UnlockBuffer, which turns it into a pointer again.
                    return (unsigned long long)(uintptr_t)b->LockBuffer(offset, bytes);
                })
        .method("UnlockBuffer", [](BSndBuffer* b, unsigned long long p,
                                   unsigned bytes) { b->UnlockBuffer((void*)(uintptr_t)p, bytes); })
        .method("SetVolume", [](BSndBuffer* b, int v) { b->SetVolume(v); })
        .method("GetVolume", [](BSndBuffer* b) { return b->GetVolume(); })
        .method("SetFrequency", [](BSndBuffer* b, unsigned hz) { return b->SetFrequency(hz); })
        .method("GetFrequency", [](BSndBuffer* b) { return b->GetFrequency(); })
        .method("SetLoop", [](BSndBuffer* b, bool loop) { b->SetLoop(loop); })
        .method("Play", [](BSndBuffer* b) { return b->Play(); })
        .method("Stop", [](BSndBuffer* b) { return b->Stop(); })
        .method("Pause", [](BSndBuffer* b, bool pause) { return b->Pause(pause); })
        .method("IsPlaying", [](BSndBuffer* b) { return b->IsPlaying(); })
        .method("IsPaused", [](BSndBuffer* b) { return b->IsPaused(); })
        .method("IsLooping", [](BSndBuffer* b) { return b->IsLooping(); })
        .method("WaitEndOfPlay", [](BSndBuffer* b) { return b->WaitEndOfPlay(); },
                [](BSndBuffer* b, int ms) { return b->WaitEndOfPlay(ms); })
        .method("IsEndOfPlay", [](BSndBuffer* b) { return b->IsEndOfPlay(); })
        .method("GetTimeLength", [](BSndBuffer* b) { return b->GetTimeLength(); });

    // Streaming buffers rebind Play, Stop, Pause, SetLoop and IsLooping so that scripts reach the
    // streaming versions rather than the base buffer ones. The streaming SetLoop and IsLooping are
    // not virtual, so without these bindings a call would hit the base buffer's loop flag instead
    // of the stream's.
    t.cls<BSndBufferStreaming>("BSndBufferStreaming")
        .bases<BSndBuffer>()
        .method("Play", [](BSndBufferStreaming* b) { return b->Play(0.0f); },
                [](BSndBufferStreaming* b, float start) { return b->Play(start); })
        .method("Stop", [](BSndBufferStreaming* b) { return b->Stop(); })
        .method("Pause", [](BSndBufferStreaming* b, bool pause) { return b->Pause(pause); })
        .method("Seek", [](BSndBufferStreaming* b, float seconds) { b->Seek(seconds); })
        .method("SetLoop", [](BSndBufferStreaming* b, bool loop) { b->SetLoop(loop); })
        .method("IsLooping", [](BSndBufferStreaming* b) { return b->IsLooping(); });
}

void BindEffects(Table& t) {
    // Sound effects are loaded whole from a path or a named memory image, and Play, Pause and
    // IsPlaying are bound again on top of the inherited buffer methods.
    t.cls<BSndSfx>("BSndSfx")
        .bases<BSndBuffer>()
        .method("LoadFromFile", [](BSndSfx* s, const char* path) { return s->LoadFromFile(path); })
        .method("LoadFromFileInMemory",
                [](BSndSfx* s, const char* name, Bytes data) {
                    // The byte object's size is narrowed to int for the loader, so images above
                    // the int range cannot be described.
                    return s->LoadFromFileInMemory(name, data.data.data(), int(data.data.size()));
                })
        .method("Duplicate", [](BSndSfx* s) { return s->Duplicate(); })
        .method("Play", [](BSndSfx* s) { return s->Play(); })
        .method("Pause", [](BSndSfx* s, bool pause) { return s->Pause(pause); })
        .method("SetRandomFrequency", [](BSndSfx* s, bool on) { s->SetRandomFrequency(on); })
        .method("IsPlaying", [](BSndSfx* s) { return s->IsPlaying(); });

    // Listing both BSndSfx and BSndBuffer as bases lets scripts use the plain-effect and buffer
    // methods on a 3D effect.
    t.cls<BSndSfx3D>("BSndSfx3D")
        .bases<BSndSfx, BSndBuffer>()
        .method("LoadFromFile", [](BSndSfx3D* s, const char* path) { return s->LoadFromFile(path); })
        .method("Duplicate",
                [](BSndSfx3D* s) { return std::static_pointer_cast<BSndSfx3D>(s->Duplicate()); })
        .method("LoadFromFileInMemory",
                [](BSndSfx3D* s, const char* name, Bytes data) {
                    return s->LoadFromFileInMemory(name, data.data.data(), int(data.data.size()));
                })
        .method("SetPosition_3D", [](BSndSfx3D* s, float x, float y, float z) { s->SetPosition_3D(x, y, z); })
        .method("SetVelocity_3D", [](BSndSfx3D* s, float x, float y, float z) { s->SetVelocity_3D(x, y, z); })
        .method("SetMinDistance_3D", [](BSndSfx3D* s, float d) { s->SetMinDistance_3D(d); })
        .method("SetMaxDistance_3D", [](BSndSfx3D* s, float d) { s->SetMaxDistance_3D(d); });

    // Streams open a file for playback; the bool passed to OpenFile is forwarded unchanged as the
    // copy flag.
    t.cls<BSndStream>("BSndStream")
        .bases<BSndBufferStreaming, BSndBuffer>()
        .method("OpenFile", [](BSndStream* s, const char* path, bool copy) { return s->OpenFile(path, copy); })
        .method("CloseFile", [](BSndStream* s) { s->CloseFile(); });
}

// What the sound layer was built with (as the scripts ask), speaker set-ups and 3D sound types.
void BindConstants(Table& t) {
    // These are fixed values given to the scripts as they stand; nothing here reads them from the
    // build.
    static const struct {
        const char* name;
        long long value;
    } kBuild[] = {
        {"BSOUND_USE_EAX", 0}, {"BSOUND_USE_ZLIB", 0}, {"BSOUND_USE_SHAREDPTR", 0},
        {"BSOUND_USE_SPEEX", 1}, {"BSOUND_USE_VORBIS", 1}, {"DIRECT_SOUND_VERSION", 0x700},
    };
    // Every entry of the table becomes a script constant under its own name.
    for (const auto& k : kBuild) t.constant(k.name, k.value);
    // The speaker and 3D-type constants come from the sound headers, so scripts pass back the same
    // values SetSpeakerType and SetSoundType_3D receive.
    t.constant("SPEAKER_HEADPHONE", SPEAKER_HEADPHONE);
    t.constant("SPEAKER_MONO", SPEAKER_MONO);
    t.constant("SPEAKER_QUADS", SPEAKER_QUADS);
    t.constant("SPEAKER_STEREO", SPEAKER_STEREO);
    t.constant("SPEAKER_SURROUND", SPEAKER_SURROUND);
    t.constant("ST3D_NORMAL", ST3D_NORMAL);
    t.constant("ST3D_MEDIUM", ST3D_MEDIUM);
    t.constant("ST3D_ENHANCED", ST3D_ENHANCED);
}

}  // namespace

// Constants are registered before the classes; all four groups go into the same audio table.
KAV_BIND_TABLE(audio) {
    BindConstants(table);
    BindSystems(table);
    BindBuffers(table);
    BindEffects(table);
}
