// Writes 32-bit RGBA pixels as a BMP file, for tests that leave a failing
// image behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes 32-bit RGBA pixels (top row first) as a top-down BMP.
inline void write_bmp(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    const uint32_t data = static_cast<uint32_t>(w * h * 4);
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put32(2, 54 + data);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(-h));  // negative height: rows run top-down
    header[26] = 1;
    header[28] = 32;
    put32(34, data);
    std::fwrite(header, 1, sizeof(header), f);
    std::vector<uint8_t> bgra(rgba.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bgra[i] = rgba[i + 2];
        bgra[i + 1] = rgba[i + 1];
        bgra[i + 2] = rgba[i];
        bgra[i + 3] = rgba[i + 3];
    }
    std::fwrite(bgra.data(), 1, bgra.size(), f);
    std::fclose(f);
}
