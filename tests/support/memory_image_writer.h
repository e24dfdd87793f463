// An image writer that keeps the rows it is given in memory, three bytes a
// pixel in red, green, blue order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/image_writer.h"

class memory_image_writer : public image_writer {
public:
    bool begin(const char*, int32_t w, int32_t h) override
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 3, 0);
        return true;
    }
    void write(int32_t x, int32_t y, int32_t count, const uint8_t* row) override
    {
        std::memcpy(&pixels[(size_t(y) * size_t(width) + size_t(x)) * 3], row, size_t(count) * 3);
    }
    void pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const override
    {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};
