// Test images made and measured with WIC.
#pragma once
#include <string>

// A PNG of the size, filled with the colour (0xAARRGGBB); "" on failure.
std::string makePng(unsigned width, unsigned height, unsigned colour);
struct ImageInfo {
    bool ok = false;
    bool png = false;
    unsigned width = 0, height = 0;
};
ImageInfo readImageInfo(const std::string& bytes);
