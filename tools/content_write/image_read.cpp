#include "content_write/image_read.h"

#include <cctype>
#include <cstring>

#include "content_write/packfile_write.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

bool fail(std::string* error, const std::string& text)
{
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

bool sides_ok(uint32_t width, uint32_t height, std::string* error)
{
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) {
        return fail(error, "image size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                               std::to_string(IMAGE_MAX_SIDE));
    }
    return true;
}

// Skips white space and '#' comments; false at the end of the text.
bool skip_space(std::string_view text, size_t* at)
{
    while (*at < text.size()) {
        const char c = text[*at];
        if (c == '#') {
            while (*at < text.size() && text[*at] != '\n') {
                ++*at;
            }
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++*at;
        } else {
            return true;
        }
    }
    return false;
}

bool read_number(std::string_view text, size_t* at, uint32_t* value)
{
    if (!skip_space(text, at) || std::isdigit(static_cast<unsigned char>(text[*at])) == 0) {
        return false;
    }
    uint64_t v = 0;
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])) != 0) {
        v = v * 10 + static_cast<uint64_t>(text[*at] - '0');
        if (v > 0xFFFFFFFFu) {
            return false;
        }
        ++*at;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool ends_with_nocase(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && string_equal_nocase(s.c_str() + s.size() - n, suffix);
}

}  // namespace

bool image_read_tga(const uint8_t* bytes, size_t size, bgra_image* out, std::string* error)
{
    constexpr size_t k_header = 18;
    if (bytes == nullptr || size < k_header) {
        return fail(error, "TGA shorter than its 18-byte header");
    }
    const uint8_t id_length = bytes[0];
    const uint8_t colour_map_type = bytes[1];
    const uint8_t type = bytes[2];
    const uint32_t width = get_le16(bytes + 12);
    const uint32_t height = get_le16(bytes + 14);
    const uint8_t bits = bytes[16];
    const uint8_t descriptor = bytes[17];
    if (colour_map_type != 0) {
        return fail(error, "TGA with a colour map is not supported");
    }
    if (!((type == 2 && (bits == 24 || bits == 32)) || (type == 3 && bits == 8))) {
        return fail(error, "TGA type " + std::to_string(type) + " with " + std::to_string(bits) +
                               " bits is not supported (uncompressed 24/32-bit colour or 8-bit grey only)");
    }
    if (!sides_ok(width, height, error)) {
        return false;
    }
    const size_t pixel_bytes = bits / 8;
    const size_t start = k_header + id_length;
    const uint64_t needed = uint64_t{width} * height * pixel_bytes;
    if (start > size || needed > size - start) {
        return fail(error, "TGA pixel data is shorter than its header says");
    }
    const bool top_down = (descriptor & 0x20) != 0;
    const bool right_to_left = (descriptor & 0x10) != 0;
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t{width} * height * 4, 0);
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = top_down ? row : height - 1 - row;
        for (uint32_t col = 0; col < width; ++col) {
            const uint32_t x = right_to_left ? width - 1 - col : col;
            const uint8_t* p = bytes + start + (size_t{row} * width + col) * pixel_bytes;
            uint8_t* q = &out->pixels[(size_t{y} * width + x) * 4];
            if (bits == 8) {
                q[0] = q[1] = q[2] = p[0];
                q[3] = 255;
            } else {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                q[3] = bits == 32 ? p[3] : 255;
            }
        }
    }
    return true;
}

bool image_read_ppm_text(std::string_view text, bgra_image* out, std::string* error)
{
    size_t at = 0;
    if (!skip_space(text, &at) || text.substr(at, 2) != "P3") {
        return fail(error, "text image does not start with \"P3\"");
    }
    at += 2;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t max_value = 0;
    if (!read_number(text, &at, &width) || !read_number(text, &at, &height) || !read_number(text, &at, &max_value)) {
        return fail(error, "text image header needs width, height and maximum value");
    }
    if (!sides_ok(width, height, error)) {
        return false;
    }
    if (max_value == 0 || max_value > 65535) {
        return fail(error, "text image maximum value must be 1..65535");
    }
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t{width} * height * 4, 0);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        uint32_t rgb[3];
        for (uint32_t& c : rgb) {
            if (!read_number(text, &at, &c)) {
                return fail(error, "text image has fewer than " + std::to_string(size_t{width} * height) + " pixels");
            }
            if (c > max_value) {
                return fail(error, "text image value " + std::to_string(c) + " is above its maximum");
            }
        }
        uint8_t* q = &out->pixels[i * 4];
        q[0] = static_cast<uint8_t>((rgb[2] * 255 + max_value / 2) / max_value);
        q[1] = static_cast<uint8_t>((rgb[1] * 255 + max_value / 2) / max_value);
        q[2] = static_cast<uint8_t>((rgb[0] * 255 + max_value / 2) / max_value);
        q[3] = 255;
    }
    if (skip_space(text, &at)) {
        return fail(error, "text image has more values than pixels");
    }
    return true;
}

bool image_read_file(const std::string& path, bgra_image* out, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!read_file(path, &bytes)) {
        return fail(error, "cannot read " + path);
    }
    if (ends_with_nocase(path, ".tga")) {
        return image_read_tga(bytes.data(), bytes.size(), out, error);
    }
    if (ends_with_nocase(path, ".ppm")) {
        return image_read_ppm_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), out,
                                   error);
    }
    return fail(error, path + ": unknown image type (.tga or .ppm)");
}
