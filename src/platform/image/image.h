// JPEG compression into a caller's memory buffer. The compressor is one
// process-wide object: a second begin while one is open is refused. Every
// failure of the compression library (a full buffer included) is reported
// as false; none of these calls ever ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts a baseline RGB JPEG of width x height at quality (clamped to 1-100
// by the library) into buffer[0, size). All tables are written at the start.
// False when the compressor is already in use, the sizes are not positive or
// the library refuses.
bool image_jpeg_begin(uint8_t* buffer, size_t size, int32_t width, int32_t height, int32_t quality);
// Whether a compression is open.
bool image_jpeg_is_open();
// Compresses one full row of width x 3 bytes (r, g, b), top row first.
// False when nothing is open, the rows are all written or the buffer is full;
// after a failure the compression is spoiled and image_jpeg_end answers false.
bool image_jpeg_write_row(const uint8_t* rgb);
// Finishes the compression and releases the compressor. True with the bytes
// written in *size when every row was written and the whole image fit in
// the buffer; false otherwise (the buffer's content is then undefined).
bool image_jpeg_end(size_t* size);
