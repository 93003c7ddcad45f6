// An image as the framework takes it for window and tray icons: straight RGBA bytes, rows from
// top to bottom, 4 bytes per pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace talvor::fw {

struct RgbaImage {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // True when the pixel buffer matches the dimensions and the image is not empty.
    bool valid() const {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<std::size_t>(width) * height * 4;
    }
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace talvor::fw
