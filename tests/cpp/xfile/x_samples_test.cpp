// Other exporters' X files (Debian's assimp-testmodels): each loads, or is refused for a reason.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "3d/xfile/x_scene.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

const char kSamples[] = "/usr/share/assimp/models/X/";

void Count(const kav::x::XFrame& f, int& frames, int& meshes, int& skins, size_t& verts) {
    ++frames;
    for (auto& m : f.meshes) { ++meshes; skins += m.skinWeights.size(); verts += m.positions.size(); }
    for (auto& c : f.children) Count(c, frames, meshes, skins, verts);
}

TEST(XSamples, Probe) {
    for (const char* name : {"BCN_Epileptic.X", "Testwuson.X", "anim_test.x", "fromtruespace_bin32.x",
                             "kwxport_test_cubewithvcolors.x", "test.x", "test_cube_binary.x",
                             "test_cube_compressed.x", "test_cube_text.x", "OV_GetNextToken", "TestFormatDetection"}) {
        std::string data = ReadAll(std::string(kSamples) + name);
        kav::x::XScene scene;
        std::string error;
        bool ok = kav::x::LoadXScene(data, scene, error);
        int frames = 0, meshes = 0, skins = 0; size_t verts = 0;
        for (auto& f : scene.frames) Count(f, frames, meshes, skins, verts);
        size_t anims = 0, keys = 0;
        for (auto& s : scene.animationSets) for (auto& a : s.animations) { ++anims; keys += a.rotationKeys.size() + a.scaleKeys.size() + a.positionKeys.size() + a.matrixKeys.size(); }
        printf("%s: %s %s frames=%d meshes=%d skins=%d verts=%zu sets=%zu anims=%zu keys=%zu tps=%u\n", name, ok ? "OK" : "FAIL", error.c_str(),
               frames, meshes, skins, verts, scene.animationSets.size(), anims, keys, scene.ticksPerSecond);
        for (auto& f : scene.frames) for (auto& m : f.meshes) printf("  top mesh %s\n", m.name.c_str());
    }
}

}  // namespace
