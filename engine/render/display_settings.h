// Display settings: the mode the engine asks for and the antialias levels it found.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

struct DisplaySettings {
    gfx::Format backBufferFormat = gfx::FMT_R5G6B5;  // used in full screen
    uint16_t width = 640, height = 480;
    bool windowed = true;
    bool stencil = true;
    std::string fullScreenAntialias = "none";
    std::string windowedAntialias = "none";
    // name -> multisample type; std::map keeps the names in ascending byte order.
    std::map<std::string, uint32_t> fullScreenAntialiasTable;
    std::map<std::string, uint32_t> windowedAntialiasTable;

    const std::map<std::string, uint32_t>& CurrentTable() const {
        return windowed ? windowedAntialiasTable : fullScreenAntialiasTable;
    }
    std::string& CurrentAntialias() { return windowed ? windowedAntialias : fullScreenAntialias; }
};

// "none" for type 0, "Antialias %d samples" for 2..16.
std::string AntialiasName(uint32_t type);

// Depth-stencil candidates in order of preference.
inline constexpr gfx::Format kDepthStencilCandidates[] = {gfx::FMT_D24S8, gfx::FMT_D15S1,
                                                          gfx::FMT_D24X4S4};
