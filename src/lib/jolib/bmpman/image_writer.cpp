#include "lib/jolib/bmpman/image_writer.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/image/image.h"

namespace {

constexpr uint32_t BMP_HEADER_SIZE = 54;
constexpr uint32_t BMP_INFO_SIZE = 40;

}  // namespace

// ---- image_writer ----

image_writer::~image_writer()
{
    image_writer::close();
}

bool image_writer::finish()
{
    close();
    return true;
}

void image_writer::close()
{
    if (file) {
        cfile_close(file);
        file = nullptr;
    }
}

bool image_writer::is_open() const
{
    return file != nullptr;
}

bool image_writer::is_streaming() const
{
    return false;
}

// ---- bitmap_writer ----

bitmap_writer::~bitmap_writer()
{
    // The padding must reach the file even when the owner forgets to close.
    close();
}

bool bitmap_writer::begin(const char* name, int32_t w, int32_t h)
{
    close();
    if (!name || w <= 0 || h <= 0) {
        return false;
    }
    const uint64_t row = (static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3};
    const uint64_t total = static_cast<uint64_t>(h) * row + BMP_HEADER_SIZE;
    // The header holds the file size in 32 bits.
    if (total > UINT32_MAX) {
        return false;
    }
    // A cut name would write another file.
    const int n = std::snprintf(path, sizeof(path), "%s", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        path[0] = 0;
        return false;
    }
    width = w;
    height = h;
    stride = static_cast<int32_t>(row);
    size = total;

    const uint32_t access = cfile_get_access_flag();
    if (access) {
        cfile_set_access_flag(0);
    }
    file = cfile_open(path, "wb");
    if (access) {
        cfile_set_access_flag(access);
    }
    if (!file) {
        return false;
    }

    uint8_t header[BMP_HEADER_SIZE] = {};
    header[0] = 'B';
    header[1] = 'M';
    put_le32(header + 2, static_cast<uint32_t>(total));
    put_le32(header + 10, BMP_HEADER_SIZE);
    put_le32(header + 14, BMP_INFO_SIZE);
    put_le32(header + 18, static_cast<uint32_t>(w));
    put_le32(header + 22, static_cast<uint32_t>(h));
    put_le16(header + 26, 1);
    put_le16(header + 28, 24);
    if (cfile_write(header, sizeof(header), file) != sizeof(header)) {
        cfile_close(file);
        file = nullptr;
        return false;
    }
    return true;
}

void bitmap_writer::write(int32_t x, int32_t y, int32_t count, const uint8_t* pixels)
{
    if (!file || !pixels || x < 0 || y < 0 || y >= height || count <= 0 || count > width - x) {
        return;
    }
    const int64_t at = static_cast<int64_t>(height - y - 1) * stride + static_cast<int64_t>(x) * 3 + BMP_HEADER_SIZE;
    if (cfile_seek(file, at, 0)) {
        cfile_write(pixels, static_cast<uint64_t>(count) * 3, file);
    }
}

void bitmap_writer::pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const
{
    out[0] = b;
    out[1] = g;
    out[2] = r;
}

void bitmap_writer::close()
{
    if (!file) {
        return;
    }
    // Row padding is never written with the pixels, so the end of the last
    // stored row (and any row never written at the end) is missing: fill the
    // file out with zeros to the size the header announces.
    const uint64_t length = cfile_length(file);
    if (length < size && cfile_seek(file, 0, 2)) {
        static constexpr uint8_t zeros[256] = {};
        uint64_t left = size - length;
        while (left > 0) {
            const uint64_t n = left < sizeof(zeros) ? left : sizeof(zeros);
            if (cfile_write(zeros, n, file) != n) {
                break;
            }
            left -= n;
        }
    }
    cfile_close(file);
    file = nullptr;
}

// ---- jpeg_memory_writer ----

jpeg_memory_writer::jpeg_memory_writer(uint8_t* out, int32_t out_size, virtual_pool_manager* pool_manager,
                                       int32_t jpeg_quality)
    : buffer(out), buffer_size(out_size), pools(pool_manager), quality(jpeg_quality)
{
}

jpeg_memory_writer::~jpeg_memory_writer()
{
    close();
}

bool jpeg_memory_writer::begin(const char* name, int32_t w, int32_t h)
{
    (void)name;
    (void)pools;
    close();
    size = 0;
    failed = false;
    if (buffer_size <= 0) {
        return false;
    }
    active = image_jpeg_begin(buffer, static_cast<size_t>(buffer_size), w, h, quality);
    return active;
}

void jpeg_memory_writer::write(int32_t, int32_t, int32_t, const uint8_t* pixels)
{
    if (!is_open()) {
        return;
    }
    if (!image_jpeg_write_row(pixels)) {
        failed = true;
    }
}

void jpeg_memory_writer::pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

bool jpeg_memory_writer::finish()
{
    if (!is_open()) {
        return false;
    }
    active = false;
    size_t used = 0;
    const bool ok = image_jpeg_end(&used) && !failed;
    size = ok ? used : 0;
    return ok;
}

void jpeg_memory_writer::close()
{
    if (is_open()) {
        finish();
    }
}

bool jpeg_memory_writer::is_open() const
{
    // The compressor is shared by the process: a writer sees only the
    // compression it started itself.
    return active && image_jpeg_is_open();
}
