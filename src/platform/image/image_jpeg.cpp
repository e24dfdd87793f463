// The JPEG compressor and decompressor over libjpeg's IJG 6b interface. The
// library reports errors through error_exit, whose default ends the process;
// here it jumps back to the call that entered the library instead. Only C
// frames of the library lie between each setjmp and its longjmp.
#include <csetjmp>
#include <cstdio>

#include "platform/image/image.h"

// The library's header uses size_t and FILE without including their headers.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

struct jpeg_error_jump {
    jpeg_error_mgr base;
    jmp_buf where;
};

struct jpeg_state {
    jpeg_compress_struct compressor;
    jpeg_error_jump error;
    jpeg_destination_mgr destination;
    size_t buffer_size;
    int32_t width;
    int32_t components;
    bool open;      // the compressor exists
    bool spoiled;   // an error or a full buffer: the image cannot be finished
    bool overflow;  // the buffer-full hook was called
};

jpeg_state g_jpeg;

void error_jump(j_common_ptr info)
{
    auto* error = reinterpret_cast<jpeg_error_jump*>(info->err);
    longjmp(error->where, 1);
}

// Warnings and traces are not printed.
void output_nothing(j_common_ptr) {}

void destination_nothing(j_compress_ptr) {}

// The buffer is the whole destination: when it fills, answering false asks
// the library to suspend, and the compression is then marked as failed.
boolean destination_full(j_compress_ptr)
{
    g_jpeg.overflow = true;
    return FALSE;
}

void release()
{
    jpeg_destroy_compress(&g_jpeg.compressor);
    g_jpeg.open = false;
}

}  // namespace

bool image_jpeg_begin(uint8_t* buffer, size_t size, int32_t width, int32_t height, int32_t quality)
{
    return image_jpeg_begin_components(buffer, size, width, height, quality, 3);
}

bool image_jpeg_begin_components(uint8_t* buffer, size_t size, int32_t width, int32_t height, int32_t quality,
                                 int32_t components)
{
    if (g_jpeg.open || !buffer || size == 0 || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION || (components != 1 && components != 3)) {
        return false;
    }
    g_jpeg.destination.next_output_byte = buffer;
    g_jpeg.destination.free_in_buffer = size;
    g_jpeg.destination.init_destination = destination_nothing;
    g_jpeg.destination.empty_output_buffer = destination_full;
    g_jpeg.destination.term_destination = destination_nothing;
    g_jpeg.buffer_size = size;
    g_jpeg.width = width;
    g_jpeg.components = components;
    g_jpeg.spoiled = false;
    g_jpeg.overflow = false;

    g_jpeg.compressor.err = jpeg_std_error(&g_jpeg.error.base);
    g_jpeg.error.base.error_exit = error_jump;
    g_jpeg.error.base.output_message = output_nothing;
    if (setjmp(g_jpeg.error.where)) {
        release();
        return false;
    }
    jpeg_create_compress(&g_jpeg.compressor);
    g_jpeg.open = true;
    g_jpeg.compressor.image_width = static_cast<JDIMENSION>(width);
    g_jpeg.compressor.image_height = static_cast<JDIMENSION>(height);
    g_jpeg.compressor.input_components = components;
    g_jpeg.compressor.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&g_jpeg.compressor);
    jpeg_set_quality(&g_jpeg.compressor, quality, TRUE);
    g_jpeg.compressor.dest = &g_jpeg.destination;
    jpeg_start_compress(&g_jpeg.compressor, TRUE);
    if (g_jpeg.overflow) {
        // The tables alone did not fit.
        g_jpeg.spoiled = true;
    }
    return true;
}

bool image_jpeg_is_open()
{
    return g_jpeg.open;
}

bool image_jpeg_write_row(const uint8_t* rgb)
{
    if (!g_jpeg.open || g_jpeg.spoiled || !rgb) {
        return false;
    }
    if (g_jpeg.compressor.next_scanline >= g_jpeg.compressor.image_height) {
        return false;
    }
    if (setjmp(g_jpeg.error.where)) {
        g_jpeg.spoiled = true;
        return false;
    }
    // The library takes rows through non-const pointers but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(rgb);
    const JDIMENSION written = jpeg_write_scanlines(&g_jpeg.compressor, &row, 1);
    if (written != 1 || g_jpeg.overflow) {
        g_jpeg.spoiled = true;
        return false;
    }
    return true;
}

bool image_jpeg_end(size_t* size)
{
    if (!g_jpeg.open) {
        return false;
    }
    // volatile: it is written between setjmp and a possible longjmp back.
    volatile bool ok = !g_jpeg.spoiled && g_jpeg.compressor.next_scanline == g_jpeg.compressor.image_height;
    if (setjmp(g_jpeg.error.where)) {
        ok = false;
    } else if (ok) {
        jpeg_finish_compress(&g_jpeg.compressor);
        ok = !g_jpeg.overflow;
    } else {
        jpeg_abort_compress(&g_jpeg.compressor);
    }
    const size_t used = g_jpeg.buffer_size - g_jpeg.destination.free_in_buffer;
    release();
    if (size) {
        *size = ok ? used : 0;
    }
    return ok;
}

namespace {

// The source is the caller's span. Running out of it is an error: the
// library is handed an end marker so that it stops, and the decode fails.
struct jpeg_span_source {
    jpeg_source_mgr base;
    bool ran_out;
};

const JOCTET k_jpeg_end_marker[2] = {0xFF, JPEG_EOI};

void source_nothing(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<jpeg_span_source*>(info->src);
    source->ran_out = true;
    source->base.next_input_byte = k_jpeg_end_marker;
    source->base.bytes_in_buffer = sizeof k_jpeg_end_marker;
    return TRUE;
}

void source_skip(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<jpeg_span_source*>(info->src);
    if (count <= 0) {
        return;
    }
    if (static_cast<size_t>(count) > source->base.bytes_in_buffer) {
        source_fill(info);
        return;
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= static_cast<size_t>(count);
}

struct jpeg_decode_state {
    jpeg_decompress_struct decompressor;
    jpeg_error_jump error;
    jpeg_span_source source;
};

// Runs between the setjmp of image_jpeg_decode and the library; false for
// anything but the expected image.
bool decode_rows(jpeg_decode_state* state, int32_t width, int32_t height, int32_t components, uint8_t* out,
                 size_t out_size)
{
    jpeg_decompress_struct* const d = &state->decompressor;
    if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK || state->source.ran_out) {
        return false;
    }
    if (d->image_width != static_cast<JDIMENSION>(width) || d->image_height != static_cast<JDIMENSION>(height) ||
        d->num_components != components || d->progressive_mode) {
        return false;
    }
    const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    if (out_size / row_bytes < static_cast<size_t>(height)) {
        return false;
    }
    d->out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (!jpeg_start_decompress(d) || d->output_components != components ||
        d->output_width != static_cast<JDIMENSION>(width)) {
        return false;
    }
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = out + static_cast<size_t>(d->output_scanline) * row_bytes;
        if (jpeg_read_scanlines(d, &row, 1) != 1 || state->source.ran_out) {
            return false;
        }
    }
    return jpeg_finish_decompress(d) && !state->source.ran_out;
}

}  // namespace

bool image_jpeg_decode(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t components,
                       uint8_t* out, size_t out_size, size_t* consumed)
{
    if (consumed) {
        *consumed = 0;
    }
    if (!data || size == 0 || !out || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION || (components != 1 && components != 3)) {
        return false;
    }
    // Static storage would not be thread-safe and the stack frame must not
    // hold objects with destructors across the longjmp: plain C structs only.
    jpeg_decode_state state{};
    state.decompressor.err = jpeg_std_error(&state.error.base);
    state.error.base.error_exit = error_jump;
    state.error.base.output_message = output_nothing;
    state.source.base.next_input_byte = data;
    state.source.base.bytes_in_buffer = size;
    state.source.base.init_source = source_nothing;
    state.source.base.fill_input_buffer = source_fill;
    state.source.base.skip_input_data = source_skip;
    state.source.base.resync_to_restart = jpeg_resync_to_restart;
    state.source.base.term_source = source_nothing;
    state.source.ran_out = false;
    volatile bool created = false;
    volatile bool ok = false;
    if (setjmp(state.error.where) == 0) {
        jpeg_create_decompress(&state.decompressor);
        created = true;
        state.decompressor.src = &state.source.base;
        ok = decode_rows(&state, width, height, components, out, out_size);
    }
    const size_t left = state.source.ran_out ? 0 : state.source.base.bytes_in_buffer;
    if (created) {
        jpeg_destroy_decompress(&state.decompressor);
    }
    if (ok && consumed) {
        *consumed = size - left;
    }
    return ok;
}
