// Frame grabs: 24-bit BMP screenshots and save-slot thumbnails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A bottom-up-free (negative height, rows top to bottom) 24-bit BMP of a B,G,R,A image.
std::vector<uint8_t> EncodeBmp24(const uint8_t* bgra, uint32_t width, uint32_t height);
// Averages 5 x 5 blocks of a B,G,R,A image into width/5 x height/5 B,G,R pixels.
std::vector<uint8_t> MakeThumbnail(const uint8_t* bgra, uint32_t width, uint32_t height,
                                   uint32_t* thumbWidth, uint32_t* thumbHeight);
// The first "sshot%03d.bmp" in the folder that does not exist yet.
std::string NextScreenShotName(const std::string& folder);
