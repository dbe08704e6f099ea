// Decoding throughput of the engine's decoders next to a bare decode of the same files by
// libvorbisfile, libspeex and sox, measured in the same run; then the CPU time of a stream's
// worker thread while a 44.1 kHz stereo Vorbis track plays for 10 seconds.
#include <dirent.h>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/bsnd_file.h"
#include "audio/bsnd_stream.h"
#include "audio/bsound.h"

namespace {

using Clock = std::chrono::steady_clock;

// The temporary directory created by main; it holds every test file and is removed at the end.
std::string g_dir;

// Returns true only when the command exits with status 0.
bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

double Seconds(const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of `rounds`, alternating the two sides so both see the same machine load.
std::pair<double, double> Compare(const std::function<void()>& ours, const std::function<void()>& bare,
                                  int rounds = 7) {
    // Both minima start at 1e9 seconds so the first round sets them. Keeping the minimum discards
    // rounds slowed by other load.
    double a = 1e9, b = 1e9;
    for (int i = 0; i < rounds; ++i) {
        a = std::min(a, Seconds(ours));
        b = std::min(b, Seconds(bare));
    }
    return {a, b};
}

// Decodes the whole file through the engine decoder chosen for the path and returns the sum of
// what Read returned. Returns -1 if no decoder is found or Open fails. The 88,200-value buffer is
// one second of 44.1 kHz stereo.
int64_t OursDecode(const std::string& path) {
    auto d = CreateDecoder(path);
    if (!d || !d->Open(path, false)) return -1;
    std::vector<int16_t> buffer(88200);
    int64_t total = 0;
    for (int n; (n = d->Read(buffer.data(), int(buffer.size()))) > 0;) total += n;
    return total;
}

// Uses the same buffer size in bytes: 176,400 = 88,200 16-bit values. ov_read is asked for
// little-endian, 2-byte, signed samples, and byte counts are halved so totals compare with
// OursDecode. Returns -1 if the file does not open.
int64_t BareVorbis(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return -1;
    std::vector<char> buffer(176400);
    int64_t total = 0;
    int section;
    for (long n; (n = ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &section)) > 0;) total += n / 2;
    ov_clear(&vf);
    return total;
}

// Reads Ogg pages in 4,096-byte chunks, decodes every audio packet with libspeex and returns the
// number of decoded samples, discarding the audio. Returns -1 if the file does not open.
int64_t BareSpeex(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    bool streamInit = false;
    void* decoder = nullptr;
    SpeexBits bits;
    speex_bits_init(&bits);
    int frameSize = 0, framesPerPacket = 1, packetNo = 0, headers = 2;
    std::vector<int16_t> out;
    int64_t total = 0;
    ogg_page page;
    ogg_packet packet;
    for (;;) {
        // Feeds the sync layer until a full page comes out. End of file jumps to the cleanup at
        // done, leaving both loops at once.
        while (ogg_sync_pageout(&sync, &page) != 1) {
            char* b = ogg_sync_buffer(&sync, 4096);
            size_t got = std::fread(b, 1, 4096, f);
            ogg_sync_wrote(&sync, long(got));
            if (got == 0) goto done;
        }
        if (!streamInit) {
            // The first page's serial number picks the one logical stream that is followed.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamInit = true;
        }
        ogg_stream_pagein(&stream, &page);
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            // Packet 0 is the Speex header. It sets the mode, the frame size, frames per packet,
            // and the header count: 2 plus any extra headers.
            if (packetNo++ == 0) {
                SpeexHeader* h = speex_packet_to_header(reinterpret_cast<char*>(packet.packet), int(packet.bytes));
                decoder = speex_decoder_init(speex_lib_get_mode(h->mode));
                int on = 1;
                speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
                speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
                framesPerPacket = std::max(1, int(h->frames_per_packet));
                headers = 2 + h->extra_headers;
                out.resize(size_t(frameSize));
                speex_header_free(h);
                continue;
            }
            // The comment packet and any extra header packets carry no audio and are skipped.
            if (packetNo <= headers) continue;
            speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.packet), int(packet.bytes));
            // A packet holds framesPerPacket frames, and each decoded frame adds frameSize samples
            // to the total.
            for (int i = 0; i < framesPerPacket; ++i) {
                speex_decode_int(decoder, &bits, out.data());
                total += frameSize;
            }
        }
    }
done:
    if (decoder) speex_decoder_destroy(decoder);
    speex_bits_destroy(&bits);
    if (streamInit) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    std::fclose(f);
    return total;
}

// The timing includes starting the sox process; the decoded samples go to /dev/null.
void BareSox(const std::string& path) { Run("sox -q " + path + " -t raw -e signed -b 16 -L /dev/null"); }

// Prints ours against bare and flags any ratio above 1.1. The real-time factor is audio seconds
// divided by our time, so 30 s decoded in 0.15 s shows 200x.
void Row(const char* what, const char* bareName, double seconds, std::pair<double, double> t, int64_t values) {
    double ratio = t.first / t.second;
    std::printf("%-26s %8.1f ms  %-15s %8.1f ms  ratio %.2f  (%.0fx real time, %lld values)%s\n", what,
                t.first * 1e3, bareName, t.second * 1e3, ratio, seconds / t.first, (long long)values,
                ratio <= 1.1 ? "" : "  ABOVE 1.1");
}

// CPU time (ns) of this process's threads called `name`, from /proc.
int64_t ThreadCpuNs(const char* name) {
    // Each task's comm file names the thread, and the first field of its schedstat is the time
    // spent on a CPU in ns. All matching threads are summed. Returns -1 if /proc/self/task cannot
    // be opened.
    int64_t total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        // Skips the . and .. entries.
        if (e->d_name[0] == '.') continue;
        std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm") >> std::ws, comm);
        if (comm != name) continue;
        int64_t ns = 0;
        std::ifstream(base + "/schedstat") >> ns;
        total += ns;
    }
    closedir(dir);
    return total;
}

}  // namespace

int main() {
    // mkdtemp replaces the XXXXXX in place, so pattern holds the new directory's path.
    char pattern[] = "/tmp/kav_audio_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_dir = pattern;
    const std::string src = g_dir + "/music.wav", ogg = g_dir + "/music.ogg", voice = g_dir + "/voice.wav",
                      spx = g_dir + "/voice.spx", ms = g_dir + "/ms.wav", ima = g_dir + "/ima.wav";
    std::printf("making test files in %s ...\n", g_dir.c_str());
    // The && chain stops at the first tool that fails. The stereo 44.1 kHz sweep plus tone feeds
    // Vorbis and both ADPCM WAVs; the mono 16 kHz sweep feeds Speex.
    bool made = Run("sox -q -r 44100 -c 2 -n -b 16 " + src + " synth 30 sine 200-2000 sine 300 vol 0.5") &&
                Run("oggenc -Q -o " + ogg + " " + src) &&
                Run("sox -q -r 16000 -c 1 -n -b 16 " + voice + " synth 30 sine 300-900 vol 0.5") &&
                Run("speexenc --quiet " + voice + " " + spx + " 2>/dev/null") &&
                Run("sox -q " + src + " -e ms-adpcm " + ms) && Run("sox -q " + src + " -e ima-adpcm " + ima);
    if (!made) {
        std::printf("could not make the test files (sox, oggenc, speexenc)\n");
        return 1;
    }

    std::printf("\nDecoding 30 s files (best of 7, ours vs bare in the same run; goal: ratio <= 1.1)\n");
    int64_t v = 0;
    // Only our decoder's count is kept for the row; the bare counts are not compared.
    auto t = Compare([&] { v = OursDecode(ogg); }, [&] { BareVorbis(ogg); });
    Row("Vorbis 44.1 kHz stereo", "libvorbisfile", 30, t, v);
    t = Compare([&] { v = OursDecode(spx); }, [&] { BareSpeex(spx); });
    Row("Speex 16 kHz mono", "libspeex", 30, t, v);
    t = Compare([&] { v = OursDecode(ms); }, [&] { BareSox(ms); });
    Row("WAV MS ADPCM stereo", "sox", 30, t, v);
    t = Compare([&] { v = OursDecode(ima); }, [&] { BareSox(ima); });
    Row("WAV IMA ADPCM stereo", "sox", 30, t, v);
    std::printf("(sox figures include starting the sox process and writing to /dev/null)\n");

    std::printf("\nStreaming the 44.1 kHz stereo Vorbis track for 10 s (null output)\n");
    // The last argument, 0, keeps any ALSOFT_DRIVERS value already set in the environment.
    setenv("ALSOFT_DRIVERS", "null", 0);
    {
        // Scoped so the sound device and stream are destroyed before the temporary directory is
        // removed.
        BSound sound;
        if (!sound.Init(nullptr)) {
            std::printf("no sound device\n");
            return 1;
        }
        auto stream = sound.CreateStream();
        if (!stream->OpenFile(ogg, false)) return 1;
        // The sound thread's CPU time is taken as a difference from before Play. The stream
        // worker's time is read only once, afterwards.
        int64_t service0 = ThreadCpuNs("kav-sound");
        stream->Play(0.0f);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        int64_t worker = ThreadCpuNs("kav-stream");
        int64_t service = ThreadCpuNs("kav-sound") - service0;
        // Read before Stop. The track lasts 30 s, so a stream that is no longer playing after 10 s
        // is reported.
        bool playing = stream->IsPlaying();
        stream->Stop();
        // ns / 1e6 gives ms, and ns / 1e8 gives the percentage of the 10 s, so 50 ms shows as
        // 0.50%.
        std::printf("worker thread CPU time: %.1f ms in 10 s (%.2f%% of one core)%s\n", worker / 1e6, worker / 1e8,
                    playing ? "" : "  (stream had stopped!)");
        std::printf("sound layer service thread CPU time: %.1f ms in 10 s (%.2f%%)\n", service / 1e6, service / 1e8);
    }
    Run("rm -rf " + g_dir);
    return 0;
}
