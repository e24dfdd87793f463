// JPEG compression into a caller's memory buffer and decompression from a
// caller's memory span. The compressor is one process-wide object: a second
// begin while one is open is refused. Decompression keeps its state on the
// caller's stack, so any thread may decode at any time. Every failure of the
// library (a full buffer, damaged or truncated data included) is reported as
// false; none of these calls ever ends the process or grows a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts a baseline RGB JPEG of width x height at quality (clamped to 1-100
// by the library) into buffer[0, size). All tables are written at the start.
// False when the compressor is already in use, the sizes are not positive or
// the library refuses.
bool image_jpeg_begin(uint8_t* buffer, size_t size, int32_t width, int32_t height, int32_t quality);
// The same with 1 (gray) or 3 (r, g, b) components per pixel; rows are then
// width x components bytes.
bool image_jpeg_begin_components(uint8_t* buffer, size_t size, int32_t width, int32_t height, int32_t quality,
                                 int32_t components);
// Whether a compression is open.
bool image_jpeg_is_open();
// Compresses one full row of width x components bytes, top row first.
// False when nothing is open, the rows are all written or the buffer is full;
// after a failure the compression is spoiled and image_jpeg_end answers false.
bool image_jpeg_write_row(const uint8_t* rgb);
// Finishes the compression and releases the compressor. True with the bytes
// written in *size when every row was written and the whole image fit in
// the buffer; false otherwise (the buffer's content is then undefined).
bool image_jpeg_end(size_t* size);

// Decompresses the baseline JPEG at the start of data[0, size) into
// width x height rows of `components` bytes per pixel (1 gray, 3 r, g, b),
// top row first, into out[0, out_size). The header must give exactly that
// size and that many components before any row is read. True with the bytes
// the image took from data (its end marker included) in *consumed; false
// for damaged, truncated, progressive or mismatching data and for an output
// smaller than the image (the output may then hold some rows).
bool image_jpeg_decode(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t components,
                       uint8_t* out, size_t out_size, size_t* consumed);
