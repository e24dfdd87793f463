// Image writers: open with the image size, pack each pixel with the writer's
// own packer (the formats keep the colour bytes in opposite orders), write
// the rows, then finish or close.
#pragma once

#include <cstddef>
#include <cstdint>

struct cfile_handle;
class virtual_pool_manager;

class image_writer {
public:
    image_writer() = default;
    image_writer(const image_writer&) = delete;
    image_writer& operator=(const image_writer&) = delete;
    // Closes an open file.
    virtual ~image_writer();

    virtual bool begin(const char* name, int32_t width, int32_t height) = 0;
    // Writes `count` packed pixels of row y from column x.
    virtual void write(int32_t x, int32_t y, int32_t count, const uint8_t* pixels) = 0;
    // Stores one pixel's three bytes at out in this writer's order.
    virtual void pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const = 0;
    // Closes and answers true.
    virtual bool finish();
    virtual void close();
    virtual bool is_open() const;
    virtual bool is_streaming() const;

protected:
    cfile_handle* file = nullptr;
    char path[260] = {};
    // The file size for a bitmap, the compressed size for a JPEG.
    uint64_t size = 0;
};

// An uncompressed 24-bit bottom-up BMP file written through the file layer.
class bitmap_writer final : public image_writer {
public:
    bitmap_writer() = default;
    ~bitmap_writer() override;

    // False when the sizes are not positive or the file cannot be opened.
    bool begin(const char* name, int32_t width, int32_t height) override;
    // A run that does not lie inside one row writes nothing.
    void write(int32_t x, int32_t y, int32_t count, const uint8_t* pixels) override;
    // {b, g, r}.
    void pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const override;
    // Fills the file out to the size its header gives, then closes it.
    void close() override;

    uint64_t file_size() const { return size; }

private:
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// A baseline RGB JPEG compressed into a caller's buffer. The compressor is
// one process-wide object, so one of these is open at a time.
class jpeg_memory_writer final : public image_writer {
public:
    // The pool manager is kept for the caller; the compression library
    // takes its working memory from the C heap.
    jpeg_memory_writer(uint8_t* buffer, int32_t buffer_size, virtual_pool_manager* pools, int32_t quality);
    ~jpeg_memory_writer() override;

    // Starts the compression; false when the buffer or sizes are unusable or
    // another JPEG is being written.
    bool begin(const char* name, int32_t width, int32_t height) override;
    // Compresses one full row (rows go top-down; x, y and count are unused).
    void write(int32_t x, int32_t y, int32_t count, const uint8_t* pixels) override;
    // {r, g, b}.
    void pack_pixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b) const override;
    // Finishes the compression; false when a row failed, rows are missing or
    // the image did not fit in the buffer (the sound end of a full buffer).
    bool finish() override;
    void close() override;
    bool is_open() const override;

    // Bytes of the finished image; 0 until finish succeeds.
    uint64_t compressed_size() const { return size; }

private:
    uint8_t* buffer;
    int32_t buffer_size;
    virtual_pool_manager* pools;
    int32_t quality;
    bool failed = false;
    bool active = false;  // this writer started the open compression
};
