// Movie playback cost on a 640 x 480, 25 fps WMV (wmv2 + wmav2, made here by ffmpeg):
//   1. FFmpeg's own decode of the file (ffmpeg -f null -), CPU time per frame;
//   2. our decode and conversion to BGRA, CPU time per frame;
//   3. our decode, upload and present through the device, CPU time per frame;
//   4. CPU share of one core while PlayMovie plays the file in real time.
// Run headless: SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null movie_bench [seconds]
// (the device is Mesa's llvmpipe there, so drawing costs CPU that a GPU would take).
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/kavorin.h"
#include "movie/dk_movie.h"
#include "movie/movie_source.h"
#include "movie/video_renderer.h"
#include "platform/message_box.h"
#include "render/zuravave.h"

namespace {

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Decoded {
    int frames = 0;
    double cpu = 0;
    double uploadCpu = 0;  // of which texture uploads
};

Decoded DecodeOnly(const std::string& path) {
    std::unique_ptr<movie::MovieSource> source;
    if (movie::MovieSource::Open(path, &source) != movie::kOk) return {};
    movie::VideoFrame video;
    movie::AudioChunk sound;
    Decoded d;
    double start = CpuSeconds(RUSAGE_THREAD);
    for (;;) {
        auto out = source->Next(&video, &sound);
        if (out == movie::MovieSource::Output::End) break;
        if (out == movie::MovieSource::Output::Video) ++d.frames;
    }
    d.cpu = CpuSeconds(RUSAGE_THREAD) - start;
    return d;
}

Decoded DecodeAndPresent(const std::string& path) {
    std::unique_ptr<movie::MovieSource> source;
    if (movie::MovieSource::Open(path, &source) != movie::kOk) return {};
    movie::VideoRenderer renderer(kav::Services().engine->GetDevice(), kav::Services().window);
    renderer.SetPosition(0, 0, 640, 480);
    movie::VideoFrame video;
    movie::AudioChunk sound;
    Decoded d;
    double start = CpuSeconds(RUSAGE_SELF);
    for (;;) {
        auto out = source->Next(&video, &sound);
        if (out == movie::MovieSource::Output::End) break;
        if (out != movie::MovieSource::Output::Video) continue;
        double u0 = CpuSeconds(RUSAGE_THREAD);
        renderer.Upload(video);
        d.uploadCpu += CpuSeconds(RUSAGE_THREAD) - u0;
        renderer.Draw();
        ++d.frames;
    }
    d.cpu = CpuSeconds(RUSAGE_SELF) - start;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    platform::SetHeadlessBoxes(true);
    int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    char folder[] = "/tmp/kavorin_movie_bench_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string movies = std::string(folder) + "/movies";
    std::string file = movies + "/bench.wmv";
    std::string make = "mkdir -p " + movies + " && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=640x480:r=25:d=" +
                       std::to_string(seconds) + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                       std::to_string(seconds) + " -c:v wmv2 -b:v 2000k -c:a wmav2 -b:a 128k -shortest " + file;
    if (std::system(make.c_str()) != 0) return 1;
    const int frames = seconds * 25;
    std::printf("movie: 640x480, 25 fps, %d s, wmv2 + wmav2 (%d frames)\n", seconds, frames);

    // ffmpeg's own account of its decoding loop (-benchmark: user + system time of the
    // transcode, start-up excluded), best of three.
    double ffmpegCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        std::string ref = "ffmpeg -nostdin -benchmark -threads 1 -i " + file + " -f null - 2>&1";
        FILE* out = popen(ref.c_str(), "r");
        if (!out) return 1;
        char line[512];
        double user = -1, sys = 0;
        while (std::fgets(line, sizeof line, out))
            if (const char* at = std::strstr(line, "bench: utime=")) std::sscanf(at, "bench: utime=%lfs stime=%lfs", &user, &sys);
        pclose(out);
        if (user < 0) return 1;
        ffmpegCpu = std::min(ffmpegCpu, user + sys);
    }
    std::printf("ffmpeg -threads 1 -f null (decode, both streams): %7.3f ms CPU per frame\n", ffmpegCpu * 1000 / frames);

    Decoded decoded = DecodeOnly(file);
    std::printf("MovieSource decode + BGRA conversion:            %7.3f ms CPU per frame (%d frames)\n",
                decoded.cpu * 1000 / std::max(1, decoded.frames), decoded.frames);

    if (chdir(folder) != 0 || !kav::Init(false, "Movie Bench", false, "", 1024, 768)) return 1;
    Decoded presented = DecodeAndPresent(file);
    std::printf("decode + upload + present (1024x768 device):     %7.3f ms CPU per frame (%d frames), upload %.3f ms\n",
                presented.cpu * 1000 / std::max(1, presented.frames), presented.frames,
                presented.uploadCpu * 1000 / std::max(1, presented.frames));

    double wall0 = Wall(), cpu0 = CpuSeconds(RUSAGE_SELF);
    kav::PlayMovie("movies/bench.wmv");
    double wall = Wall() - wall0, cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    std::printf("real-time PlayMovie: %.2f s wall, %.2f s CPU = %.1f%% of one core\n", wall, cpu, 100.0 * cpu / wall);
    kav::Quit();
    std::system(("rm -rf " + std::string(folder)).c_str());
    return 0;
}
