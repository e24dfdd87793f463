// Readers of the source images the peg builder takes: uncompressed TGA
// (true colour 24/32 bits, grey 8 bits) and plain-text PPM ("P3": a readable
// image format, so that sample images can live in data/ as text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// An image as B8G8R8A8 pixels, rows from the top.
struct bgra_image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes: B, G, R, A
};

// Largest width or height accepted: a peg entry stores them as 16-bit values.
inline constexpr uint32_t IMAGE_MAX_SIDE = 32768;

/// False, with `error` saying why, for anything but an uncompressed TGA of
/// 8 (grey), 24 or 32 bits that the bytes hold whole.
bool image_read_tga(const uint8_t* bytes, size_t size, bgra_image* out, std::string* error);
/// "P3", width, height, maximum value (1..65,535), then width x height RGB
/// triples; '#' starts a comment to the end of the line. Alpha is opaque.
bool image_read_ppm_text(std::string_view text, bgra_image* out, std::string* error);
/// Reads a file by its extension: ".tga" or ".ppm".
bool image_read_file(const std::string& path, bgra_image* out, std::string* error);
