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

TEST(XSamples, Probe) {
    for (const char* name : {"BCN_Epileptic.X", "Testwuson.X", "anim_test.x", "fromtruespace_bin32.x",
                             "kwxport_test_cubewithvcolors.x", "test.x", "test_cube_binary.x",
                             "test_cube_compressed.x", "test_cube_text.x", "OV_GetNextToken", "TestFormatDetection"}) {
        std::string data = ReadAll(std::string(kSamples) + name);
        kav::x::XScene scene;
        std::string error;
        bool ok = kav::x::LoadXScene(data, scene, error);
        printf("%s: %s %s frames=%zu meshes=%zu sets=%zu\n", name, ok ? "OK" : "FAIL", error.c_str(),
               scene.frames.size(), scene.meshes.size(), scene.animationSets.size());
    }
}

}  // namespace
