// Location load on the offscreen driver: the cLocation constructor and the first SetView (every
// entry it reads, its maps and floors built, its sounds loaded, the view's textures uploaded and
// finished), against a bare read of the same archive written here: every entry inflated with
// minizip, the view's PNG pictures decoded with stb_image and uploaded with glTexImage2D.
// Goal: engine / bare <= 1.3. The archive is the showcase's location (two 1024 x 768 views),
// made by `kavtool location`.
//
// The engine does more than the bare load must: it keeps a CPU copy of every texture (locks
// read it, and it refills GL), stores pictures as B,G,R,A (one more pass over the pixels),
// reads the sound bank, maps and floors, and builds the view's objects and camera.
// Run: SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ./bench_location_load [runs]
#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>
#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>  // the decoder compiled into the engine

#include "audio/audio_system.h"
#include "core/services.h"
#include "frame/kavorin.h"
#include "input/input.h"
#include "location/location.h"
#include "platform/gfx/gl_device.h"
#include "render/zuravave.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

double Now(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Times {
    std::vector<double> wall, cpu;  // the process's CPU time: every thread, the driver's too
};

// Runs the measured loads in turn, `runs` rounds: a change of the machine's load (it is
// shared) then hits every one alike. Gives each one's times.
template <class... F>
std::vector<Times> Interleaved(int runs, F... loads) {
    std::vector<Times> times(sizeof...(F));
    auto timed = [](Times& t, auto& load) {
        const double wall = Now(), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        load();
        t.cpu.push_back(Now(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        t.wall.push_back(Now() - wall);
    };
    for (int i = 0; i < runs; ++i) {
        size_t k = 0;
        (timed(times[k++], loads), ...);  // in order, left to right
    }
    return times;
}

// Every entry of the archive, inflated: name -> bytes.
std::vector<std::pair<std::string, std::string>> ReadEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    unzFile zip = unzOpen(path.c_str());
    if (!zip) std::abort();
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) std::abort();
        std::string data(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(zip) != UNZ_OK) std::abort();
        if (unzReadCurrentFile(zip, data.data(), unsigned(data.size())) != int(data.size())) std::abort();
        unzCloseCurrentFile(zip);
        entries.emplace_back(name, std::move(data));
    }
    unzClose(zip);
    return entries;
}

// The PNG pictures of a view entry: its TEX records ("TEX", u32 length, the file).
std::vector<std::pair<const uint8_t*, int>> Pictures(const std::string& view) {
    std::vector<std::pair<const uint8_t*, int>> out;
    for (size_t at = view.find("TEX"); at != std::string::npos && at + 15 <= view.size(); at = view.find("TEX", at + 1)) {
        uint32_t n = 0;
        std::memcpy(&n, view.data() + at + 3, 4);
        if (std::memcmp(view.data() + at + 7, "\x89PNG", 4) != 0 || at + 7 + n > view.size()) continue;
        out.emplace_back(reinterpret_cast<const uint8_t*>(view.data() + at + 7), int(n));
        at += 6 + n;
    }
    return out;
}

// The bare load: returns the number of textures uploaded.
size_t BareLoad(const std::string& path) {
    const auto entries = ReadEntries(path);
    std::vector<GLuint> textures;
    for (const auto& [name, data] : entries) {
        if (name != "view00") continue;
        for (const auto& [png, size] : Pictures(data)) {
            int w = 0, h = 0, c = 0;
            stbi_uc* pixels = stbi_load_from_memory(png, size, &w, &h, &c, 4);
            if (!pixels) std::abort();
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            stbi_image_free(pixels);
            textures.push_back(t);
        }
    }
    glFinish();
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    return textures.size();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string path = "/tmp/bench_location_load.loc";
    const std::string cmd = std::string(KAV_REPO_DIR) + "/tools/kavtool location " + KAV_REPO_DIR +
                            "/game/location/showcase.txt " + path;
    if (std::system(cmd.c_str()) != 0) return 1;

    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    gfx::PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("bench location", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    std::shared_ptr<ZuRavave> engine = ZuRavave::Create(settings, window, ENABLE_MOUSE);
    if (!engine) return 1;

    // The services as the game has them: the sound banks (OpenAL, null driver) are filled too.
    kav::Services().engine = engine;
    kav::Services().resX = kWidth;
    kav::Services().resY = kHeight;
    kav::CreateSoundSystems(window);
    LocationServices services = LocationServicesFromRegistry();
    size_t uploads = 0;
    const auto times = Interleaved(
        runs,
        [&] {
            cLocation location(services, path);
            location.SetView("hall");
            glFinish();
            if (!kav::TakePendingError().empty()) std::abort();
        },
        // The share of the constructor alone (archive, banks, maps, floors), to see where time goes.
        [&] {
            cLocation location(services, path);
            if (!kav::TakePendingError().empty()) std::abort();
        },
        [&] { uploads = BareLoad(path); });
    const double load = Median(times[0].wall), construct = Median(times[1].wall), bare = Median(times[2].wall);
    std::printf("location load of %s: cLocation + SetView %.2f ms; minizip + stb_image + %zu uploads %.2f ms; "
                "ratio %.2f (goal <= 1.3)\n",
                path.c_str(), load * 1e3, uploads, bare * 1e3, load / bare);
    std::printf("  of which the constructor %.2f ms, the first SetView %.2f ms\n", construct * 1e3,
                (load - construct) * 1e3);
    // CPU time is steadier than wall time when other processes share the cores.
    const double loadCpu = Median(times[0].cpu), bareCpu = Median(times[2].cpu);
    std::printf("  process CPU time: cLocation + SetView %.2f ms; bare %.2f ms; ratio %.2f\n", loadCpu * 1e3,
                bareCpu * 1e3, loadCpu / bareCpu);
    std::fflush(stdout);

    services = LocationServices{};   // it holds the engine, which goes before its window
    kav::DestroySoundSystems();
    kav::Services().engine.reset();
    engine.reset();
    SDL_DestroyWindow(window);
    return 0;
}
