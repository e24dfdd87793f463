#include "lib/render_lib/rl_texture_ultracompress.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/image/image.h"

namespace {

constexpr uint32_t k_ultra_index_pairs = 0x55555555u;  // the low bit of every 2-bit index
constexpr size_t k_ultra_alpha_index_bytes = 6;

// Set while a large encode or decode runs; a second one is refused at once.
std::atomic<bool> g_ultra_busy{false};

class ultra_busy_scope {
public:
    ultra_busy_scope() : m_owner(!g_ultra_busy.exchange(true, std::memory_order_acquire)) {}
    ~ultra_busy_scope()
    {
        if (m_owner) {
            g_ultra_busy.store(false, std::memory_order_release);
        }
    }
    ultra_busy_scope(const ultra_busy_scope&) = delete;
    ultra_busy_scope& operator=(const ultra_busy_scope&) = delete;
    bool owner() const { return m_owner; }

private:
    const bool m_owner;
};

// Temporary buffers from the codec's scratch allocator, released to the mark
// taken at construction.
class ultra_scratch_scope {
public:
    explicit ultra_scratch_scope(v_allocator* scratch) : m_scratch(scratch), m_mark(scratch->set_mark()) {}
    ~ultra_scratch_scope() { m_scratch->release_to(m_mark); }
    ultra_scratch_scope(const ultra_scratch_scope&) = delete;
    ultra_scratch_scope& operator=(const ultra_scratch_scope&) = delete;
    uint8_t* take(uint64_t bytes) { return static_cast<uint8_t*>(m_scratch->alloc(bytes != 0 ? bytes : 1, 16)); }

private:
    v_allocator* const m_scratch;
    const uint64_t m_mark;
};

bool ultra_ready(const rl_texture_ultracompress* codec)
{
    return codec != nullptr && codec->context != nullptr && codec->scratch != nullptr;
}

uint32_t ultra_block_bytes(int32_t kind)
{
    return kind == RL_ULTRACOMPRESS_BC1 ? 8u : 16u;
}

bool ultra_is_small(int32_t width, int32_t height)
{
    return int64_t{width} * int64_t{height} <= RL_ULTRACOMPRESS_SMALL_PIXELS;
}

// ---- 5:6:5 endpoints as pixels ----

void ultra_565_to_rgb(uint16_t c, uint8_t* rgb)
{
    rgb[0] = static_cast<uint8_t>((c >> 11) << 3);
    rgb[1] = static_cast<uint8_t>(((c >> 5) & 63) << 2);
    rgb[2] = static_cast<uint8_t>((c & 31) << 3);
}

uint32_t ultra_rgb_to_565(const uint8_t* rgb)
{
    return uint32_t(rgb[0] >> 3) << 11 | uint32_t(rgb[1] >> 2) << 5 | uint32_t(rgb[2] >> 3);
}

// The simplified index word of a BC1 colour part: flat blocks draw colour 0
// only, nearly flat ones keep colours 0 and 1.
uint32_t ultra_simplified_colour_word(const uint8_t* part, int32_t threshold)
{
    const uint16_t c0 = get_le16(part);
    const uint16_t c1 = get_le16(part + 2);
    const uint32_t word = get_le32(part + 4);
    const int32_t dr = std::abs(int32_t(c0 >> 11) - int32_t(c1 >> 11)) * 8;
    const int32_t dg = std::abs(int32_t((c0 >> 5) & 63) - int32_t((c1 >> 5) & 63)) * 4;
    const int32_t db = std::abs(int32_t(c0 & 31) - int32_t(c1 & 31)) * 8;
    if (dr <= threshold && dg <= threshold && db <= threshold) {
        return 0;
    }
    if (dr <= 3 * threshold && dg <= 3 * threshold && db <= 3 * threshold) {
        return word & k_ultra_index_pairs;
    }
    return word;
}

// ---- JPEG and LZ4 parts ----

// A JPEG of w x h pixels of `components` bytes into out[0, room); bytes
// written, 0 on failure.
size_t ultra_jpeg_write(uint8_t* out, size_t room, const uint8_t* pixels, int32_t w, int32_t h, int32_t components,
                        int32_t quality)
{
    if (room == 0 || !image_jpeg_begin_components(out, room, w, h, quality, components)) {
        return 0;
    }
    const size_t row_bytes = size_t(w) * size_t(components);
    for (int32_t y = 0; y < h; ++y) {
        if (!image_jpeg_write_row(pixels + size_t(y) * row_bytes)) {
            break;
        }
    }
    size_t used = 0;
    return image_jpeg_end(&used) ? used : 0;
}

// One LZ4 chunk of source[0, bytes) into out[0, room); bytes written, 0 on
// failure.
size_t ultra_lz4_write(v_allocator* scratch, uint8_t* out, size_t room, const uint8_t* source, uint64_t bytes)
{
    lz4_stream stream;
    if (!stream.begin_compression(scratch)) {
        return 0;
    }
    uint64_t written = 0;
    uint64_t consumed = 0;
    const bool ok = stream.compress(out, room, &written, source, bytes, &consumed) && consumed == bytes;
    stream.end_compression();
    return ok ? size_t(written) : 0;
}

// Decompresses the LZ4 chunk at data[0, size) that must produce exactly
// `expected` bytes into out; every block header is checked against the
// bytes left. The bytes the chunk took in *consumed.
bool ultra_lz4_read(const uint8_t* data, size_t size, uint8_t* out, uint64_t expected, size_t* consumed)
{
    lz4_stream stream;
    uint64_t produced = 0;
    size_t at = 0;
    while (produced < expected) {
        if (size - at < COMPRESS_HEADER_SIZE) {
            return false;
        }
        const compress_block_header header = compress_read_header(data + at);
        if (header.magic != COMPRESS_BLOCK_MAGIC || header.decompressed_size == 0 ||
            header.decompressed_size > expected - produced ||
            header.compressed_size > size - at - COMPRESS_HEADER_SIZE) {
            return false;
        }
        uint64_t written = 0;
        uint64_t taken = 0;
        if (stream.decompress(out + produced, expected - produced, &written, data + at, size - at, &taken) !=
                COMPRESS_OK ||
            written != header.decompressed_size) {
            return false;
        }
        produced += written;
        at += size_t(taken);
    }
    *consumed = at;
    return true;
}

// A cursor over the encoder's output: every part is written into the room
// left, and a part that does not fit spoils the whole result.
struct ultra_writer {
    uint8_t* out;
    size_t capacity;
    size_t at = 0;
    bool failed = false;

    size_t room() const { return capacity - at; }
    void advance(size_t bytes)
    {
        if (bytes == 0) {
            failed = true;
        }
        at += bytes;
    }
};

void ultra_write_jpeg(ultra_writer* w, const uint8_t* pixels, int32_t width, int32_t height, int32_t components,
                      int32_t quality)
{
    if (!w->failed) {
        w->advance(ultra_jpeg_write(w->out + w->at, w->room(), pixels, width, height, components, quality));
    }
}

void ultra_write_lz4(ultra_writer* w, v_allocator* scratch, const uint8_t* source, uint64_t bytes)
{
    if (!w->failed) {
        w->advance(ultra_lz4_write(scratch, w->out + w->at, w->room(), source, bytes));
    }
}

// A length-prefixed chunk: u32 big-endian L, then L bytes of LZ4.
void ultra_write_lz4_with_length(ultra_writer* w, v_allocator* scratch, const uint8_t* source, uint64_t bytes)
{
    if (w->failed || w->room() < 4) {
        w->failed = true;
        return;
    }
    const size_t length_at = w->at;
    w->at += 4;
    ultra_write_lz4(w, scratch, source, bytes);
    if (!w->failed) {
        put_be32(w->out + length_at, static_cast<uint32_t>(w->at - length_at - 4));
    }
}

// A cursor over the decoder's input.
struct ultra_reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool failed = false;

    size_t left() const { return size - at; }
};

void ultra_read_jpeg(ultra_reader* r, uint8_t* pixels, int32_t width, int32_t height, int32_t components)
{
    size_t consumed = 0;
    if (r->failed || !image_jpeg_decode(r->data + r->at, r->left(), width, height, components, pixels,
                                        size_t(width) * size_t(height) * size_t(components), &consumed)) {
        r->failed = true;
        return;
    }
    r->at += consumed;
}

void ultra_read_lz4(ultra_reader* r, uint8_t* out, uint64_t expected)
{
    size_t consumed = 0;
    if (r->failed || !ultra_lz4_read(r->data + r->at, r->left(), out, expected, &consumed)) {
        r->failed = true;
        return;
    }
    r->at += consumed;
}

// A chunk inside the L bytes its big-endian length gives; the next part
// starts after them.
void ultra_read_lz4_with_length(ultra_reader* r, uint8_t* out, uint64_t expected)
{
    if (r->failed || r->left() < 4) {
        r->failed = true;
        return;
    }
    const uint32_t length = get_be32(r->data + r->at);
    if (length > r->left() - 4) {
        r->failed = true;
        return;
    }
    size_t consumed = 0;
    if (!ultra_lz4_read(r->data + r->at + 4, length, out, expected, &consumed)) {
        r->failed = true;
        return;
    }
    r->at += 4 + size_t(length);
}

// ---- block fields ----

// The layout of one kind's blocks: where the alpha-style halves and the
// BC1-style colour part start (-1 = none).
struct ultra_layout {
    int32_t alpha[2];
    int32_t colour;
};

ultra_layout ultra_layout_of(int32_t kind)
{
    switch (kind) {
        case RL_ULTRACOMPRESS_BC1:
            return {{-1, -1}, 0};
        case RL_ULTRACOMPRESS_BC3:
            return {{0, -1}, 8};
        default:
            return {{0, 8}, -1};
    }
}

struct ultra_image {
    uint8_t* blocks;  // n blocks of the kind
    uint64_t n;
    uint32_t block_bytes;
    int32_t bw;  // blocks across and down
    int32_t bh;

    uint8_t* block(uint64_t i) const { return blocks + i * block_bytes; }
};

void ultra_colour_endpoints(const ultra_image& image, int32_t part, int32_t which, uint8_t* rgb)
{
    for (uint64_t i = 0; i < image.n; ++i) {
        ultra_565_to_rgb(get_le16(image.block(i) + part + 2 * which), rgb + 3 * i);
    }
}

void ultra_alpha_endpoints(const ultra_image& image, int32_t half, int32_t which, uint8_t* gray)
{
    for (uint64_t i = 0; i < image.n; ++i) {
        gray[i] = image.block(i)[half + which];
    }
}

uint64_t ultra_alpha_section_bytes(uint64_t n)
{
    return n * k_ultra_alpha_index_bytes + (n + 7) / 8;
}

void ultra_build_alpha_section(const ultra_image& image, int32_t half, int32_t threshold, uint8_t* section)
{
    uint8_t* const modes = section + image.n * k_ultra_alpha_index_bytes;
    std::memset(modes, 0, size_t((image.n + 7) / 8));
    for (uint64_t i = 0; i < image.n; ++i) {
        const uint8_t* const a = image.block(i) + half;
        const bool eight_values = a[0] >= a[1];
        uint8_t* const out = section + i * k_ultra_alpha_index_bytes;
        if (!eight_values && a[1] - a[0] <= threshold) {
            std::memset(out, 0, k_ultra_alpha_index_bytes);
        } else {
            for (int32_t w = 0; w < 3; ++w) {
                put_be16(out + 2 * w, get_le16(a + 2 + 2 * w));
            }
        }
        if (eight_values) {
            modes[i / 8] = static_cast<uint8_t>(modes[i / 8] | (1u << (i % 8)));
        }
    }
}

void ultra_build_colour_words(const ultra_image& image, int32_t part, int32_t threshold, uint8_t* words)
{
    for (uint64_t i = 0; i < image.n; ++i) {
        put_be32(words + 4 * i, ultra_simplified_colour_word(image.block(i) + part, threshold));
    }
}

// The encoder's per-part buffers of n blocks: an endpoint image of each
// kind, an alpha-index section and the colour index words.
struct ultra_planes {
    uint8_t* gray;
    uint8_t* rgb;
    uint8_t* section;
    uint8_t* words;

    bool taken() const { return gray != nullptr && rgb != nullptr && section != nullptr && words != nullptr; }
};

ultra_planes ultra_take_planes(ultra_scratch_scope* scratch, uint64_t n)
{
    return {scratch->take(n), scratch->take(n * 3), scratch->take(ultra_alpha_section_bytes(n)), scratch->take(n * 4)};
}

bool ultra_encode_blocks(rl_texture_ultracompress* codec, ultra_writer* w, const ultra_image& image, int32_t kind)
{
    ultra_scratch_scope scratch(codec->scratch);
    const ultra_layout layout = ultra_layout_of(kind);
    const int32_t threshold = codec->flat_threshold;
    const ultra_planes planes = ultra_take_planes(&scratch, image.n);
    if (!planes.taken()) {
        return false;
    }
    uint8_t* const gray = planes.gray;
    uint8_t* const rgb = planes.rgb;
    uint8_t* const section = planes.section;
    uint8_t* const words = planes.words;
    for (const int32_t half : layout.alpha) {
        for (int32_t which = 0; half >= 0 && which < 2; ++which) {
            ultra_alpha_endpoints(image, half, which, gray);
            ultra_write_jpeg(w, gray, image.bw, image.bh, 1, codec->jpeg_quality);
        }
    }
    if (layout.colour >= 0) {
        for (int32_t which = 0; which < 2; ++which) {
            ultra_colour_endpoints(image, layout.colour, which, rgb);
            ultra_write_jpeg(w, rgb, image.bw, image.bh, 3, codec->jpeg_quality);
        }
    }
    for (int32_t h = 0; h < 2; ++h) {
        const int32_t half = layout.alpha[h];
        if (half < 0) {
            continue;
        }
        ultra_build_alpha_section(image, half, threshold, section);
        if (h == 0) {
            ultra_write_lz4_with_length(w, codec->scratch, section, ultra_alpha_section_bytes(image.n));
        } else {
            ultra_write_lz4(w, codec->scratch, section, ultra_alpha_section_bytes(image.n));
        }
    }
    if (layout.colour >= 0) {
        ultra_build_colour_words(image, layout.colour, threshold, words);
        ultra_write_lz4(w, codec->scratch, words, image.n * 4);
    }
    return !w->failed;
}

// The 8 bytes of a BC1 colour part from its two endpoints and index word,
// put back in the order their mode needs: JPEG noise may have swapped the
// endpoints (swap them and flip every index between colours 0 and 1) or
// made them equal (colour 0 one higher and every index 1; two 0xFFFF
// endpoints become 0xFFFF, 0xFFFE and index 0).
uint64_t ultra_corrected_colour_part(uint32_t c0, uint32_t c1, uint32_t word)
{
    const bool swapped = c0 < c1;
    const bool equal = c0 == c1;
    const bool white = c0 == 0xFFFF;
    uint32_t high = swapped ? c1 : c0;
    uint32_t low = swapped ? c0 : c1;
    word ^= swapped ? k_ultra_index_pairs : 0u;
    high += equal && !white ? 1u : 0u;
    low = equal && white ? 0xFFFEu : low;
    word = equal ? (white ? 0u : k_ultra_index_pairs) : word;
    return uint64_t{high} | uint64_t{low} << 16 | uint64_t{word} << 32;
}

// Four pixels of three bytes from p on, one 32-bit lane each with the
// three bytes low; reads one byte past the fourth pixel.
inline __m128i ultra_rgb_lanes(const uint8_t* p)
{
    return _mm_setr_epi32(int32_t(get_le32(p)), int32_t(get_le32(p + 3)), int32_t(get_le32(p + 6)),
                          int32_t(get_le32(p + 9)));
}

__m128i ultra_select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Every block's colour part from the two endpoint images (each padded by
// one byte) and the big-endian index words: four blocks at a time with the
// correction of ultra_corrected_colour_part in vector selects, one 8-byte
// write per block.
void ultra_write_colour_parts(uint8_t* blocks, uint64_t n, uint32_t block_bytes, const uint8_t* first,
                              const uint8_t* second, const uint8_t* words)
{
    // The 5:6:5 colours of four pixels whose three bytes start 3 apart at p;
    // reads one byte past the fourth pixel.
    const auto to_565x4 = [](const uint8_t* p) {
        const __m128i v = ultra_rgb_lanes(p);
        const __m128i r = _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xF8)), 8);
        const __m128i g = _mm_srli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFC00)), 5);
        const __m128i b = _mm_srli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xF80000)), 19);
        return _mm_or_si128(_mm_or_si128(r, g), b);
    };
    const __m128i pairs = _mm_set1_epi32(int32_t(k_ultra_index_pairs));
    const __m128i all_white = _mm_set1_epi32(0xFFFF);
    const __m128i below_white = _mm_set1_epi32(0xFFFE);
    const __m128i one = _mm_set1_epi32(1);
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i c0 = to_565x4(first + 3 * i);
        const __m128i c1 = to_565x4(second + 3 * i);
        // Big-endian words: bytes swapped in each half, then the halves.
        __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * i));
        word = _mm_or_si128(_mm_slli_epi16(word, 8), _mm_srli_epi16(word, 8));
        word = _mm_shufflehi_epi16(_mm_shufflelo_epi16(word, 0xB1), 0xB1);
        __m128i high = c0;
        __m128i low = c1;
        // Most blocks arrive in order; the four are corrected only when one
        // is not.
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(c0, c1)) != 0xFFFF) {
            const __m128i swapped = _mm_cmplt_epi32(c0, c1);
            const __m128i equal = _mm_cmpeq_epi32(c0, c1);
            const __m128i white = _mm_cmpeq_epi32(c0, all_white);
            high = ultra_select(swapped, c1, c0);
            low = ultra_select(swapped, c0, c1);
            word = _mm_xor_si128(word, _mm_and_si128(swapped, pairs));
            high = _mm_add_epi32(high, _mm_and_si128(_mm_andnot_si128(white, equal), one));
            low = ultra_select(_mm_and_si128(equal, white), below_white, low);
            word = ultra_select(equal, _mm_andnot_si128(white, pairs), word);
        }
        const __m128i colours = _mm_or_si128(high, _mm_slli_epi32(low, 16));
        const __m128i two = _mm_unpacklo_epi32(colours, word);
        const __m128i next_two = _mm_unpackhi_epi32(colours, word);
        uint8_t* const at = blocks + i * block_bytes;
        if (block_bytes == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), two);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), next_two);
            continue;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + block_bytes), _mm_unpackhi_epi64(two, two));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * block_bytes), next_two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 3 * block_bytes), _mm_unpackhi_epi64(next_two, next_two));
    }
    for (; i < n; ++i) {
        put_le64(blocks + i * block_bytes,
                 ultra_corrected_colour_part(ultra_rgb_to_565(first + 3 * i), ultra_rgb_to_565(second + 3 * i),
                                             get_be32(words + 4 * i)));
    }
}

// Every block's alpha half from its two endpoint images and its index
// section (six big-endian bytes per block, then the mode bits), with the
// endpoints put in the order the mode bit gives.
void ultra_write_alpha_halves(uint8_t* blocks, uint64_t n, uint32_t block_bytes, const uint8_t* first,
                              const uint8_t* second, const uint8_t* section)
{
    const uint8_t* const modes = section + n * k_ultra_alpha_index_bytes;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* const a = blocks + i * block_bytes;
        const uint8_t* const in = section + i * k_ultra_alpha_index_bytes;
        const bool eight_values = ((modes[i / 8] >> (i % 8)) & 1) != 0;
        uint8_t e0 = first[i];
        uint8_t e1 = second[i];
        if (e0 < e1) {
            if (eight_values) {
                std::swap(e0, e1);
            }
        } else if (!eight_values) {
            if (e0 != e1) {
                std::swap(e0, e1);
            } else if (e1 == 255) {
                e0 = 254;
            } else {
                ++e1;
            }
        }
        a[0] = e0;
        a[1] = e1;
        put_le16(a + 2, get_be16(in));
        put_le16(a + 4, get_be16(in + 2));
        put_le16(a + 6, get_be16(in + 4));
    }
}

// What the decoder reads before it writes a block: the endpoint images and
// index sections of each alpha half, the colour endpoint images and words.
struct ultra_decoded {
    uint8_t* alpha_ends[2][2] = {};
    uint8_t* sections[2] = {};
    uint8_t* colour_ends[2] = {};
    uint8_t* words = nullptr;
};

bool ultra_take_decoded(ultra_scratch_scope* scratch, const ultra_layout& layout, uint64_t n, ultra_decoded* out)
{
    bool taken = true;
    for (int32_t h = 0; h < 2; ++h) {
        if (layout.alpha[h] >= 0) {
            out->alpha_ends[h][0] = scratch->take(n);
            out->alpha_ends[h][1] = scratch->take(n);
            out->sections[h] = scratch->take(ultra_alpha_section_bytes(n));
            taken = taken && out->alpha_ends[h][0] != nullptr && out->alpha_ends[h][1] != nullptr &&
                    out->sections[h] != nullptr;
        }
    }
    if (layout.colour >= 0) {
        // One byte more: the colour step reads four bytes per pixel.
        out->colour_ends[0] = scratch->take(n * 3 + 1);
        out->colour_ends[1] = scratch->take(n * 3 + 1);
        out->words = scratch->take(n * 4);
        taken = taken && out->colour_ends[0] != nullptr && out->colour_ends[1] != nullptr && out->words != nullptr;
    }
    return taken;
}

// Reads every part first, in stream order, and writes the blocks only once
// all of them are whole: a failed read leaves the blocks untouched. Each
// block is then written in one go, every byte of it.
bool ultra_decode_blocks(rl_texture_ultracompress* codec, ultra_reader* r, const ultra_image& image, int32_t kind)
{
    ultra_scratch_scope scratch(codec->scratch);
    const ultra_layout layout = ultra_layout_of(kind);
    ultra_decoded parts;
    if (!ultra_take_decoded(&scratch, layout, image.n, &parts)) {
        return false;
    }
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t which = 0; layout.alpha[h] >= 0 && which < 2; ++which) {
            ultra_read_jpeg(r, parts.alpha_ends[h][which], image.bw, image.bh, 1);
        }
    }
    if (layout.colour >= 0) {
        ultra_read_jpeg(r, parts.colour_ends[0], image.bw, image.bh, 3);
        ultra_read_jpeg(r, parts.colour_ends[1], image.bw, image.bh, 3);
    }
    const uint64_t section_bytes = ultra_alpha_section_bytes(image.n);
    if (layout.alpha[0] >= 0) {
        ultra_read_lz4_with_length(r, parts.sections[0], section_bytes);
    }
    if (layout.alpha[1] >= 0) {
        ultra_read_lz4(r, parts.sections[1], section_bytes);
    }
    if (layout.colour >= 0) {
        ultra_read_lz4(r, parts.words, image.n * 4);
    }
    if (r->failed) {
        return false;
    }
    for (int32_t h = 0; h < 2; ++h) {
        if (layout.alpha[h] >= 0) {
            ultra_write_alpha_halves(image.blocks + layout.alpha[h], image.n, image.block_bytes, parts.alpha_ends[h][0],
                                     parts.alpha_ends[h][1], parts.sections[h]);
        }
    }
    if (layout.colour >= 0) {
        ultra_write_colour_parts(image.blocks + layout.colour, image.n, image.block_bytes, parts.colour_ends[0],
                                 parts.colour_ends[1], parts.words);
    }
    return true;
}

}  // namespace

void rl_texture_ultracompress_set_context(rl_texture_ultracompress* codec, void* context, v_allocator* scratch)
{
    codec->context = context;
    codec->scratch = scratch;
}

void rl_texture_ultracompress_set_options(rl_texture_ultracompress* codec, int32_t jpeg_quality, int32_t flat_threshold)
{
    codec->jpeg_quality = jpeg_quality;
    codec->flat_threshold = flat_threshold;
}

uint64_t rl_texture_ultracompress_data_size(int32_t kind, int32_t width, int32_t height)
{
    if (kind < RL_ULTRACOMPRESS_BC1 || kind > RL_ULTRACOMPRESS_RGBA || width <= 0 || height <= 0 ||
        width > RL_ULTRACOMPRESS_MAX_SIDE || height > RL_ULTRACOMPRESS_MAX_SIDE) {
        return 0;
    }
    if (kind == RL_ULTRACOMPRESS_RGBA) {
        return uint64_t(width) * uint64_t(height) * 4;
    }
    // Block data covers whole 4 x 4 blocks only.
    if (width % 4 != 0 || height % 4 != 0) {
        return 0;
    }
    return uint64_t(width / 4) * uint64_t(height / 4) * ultra_block_bytes(kind);
}

uint32_t rl_texture_ultracompress_encode(rl_texture_ultracompress* codec, uint8_t* output, uint32_t capacity,
                                         const uint8_t* input, int32_t kind, int32_t width, int32_t height)
{
    const uint64_t bytes = rl_texture_ultracompress_data_size(kind, width, height);
    if (!ultra_ready(codec) || bytes == 0 || output == nullptr || input == nullptr) {
        return 0;
    }
    ultra_writer w{output, capacity};
    if (ultra_is_small(width, height)) {
        ultra_write_lz4(&w, codec->scratch, input, bytes);
        return w.failed ? 0 : static_cast<uint32_t>(w.at);
    }
    const ultra_busy_scope busy;
    if (!busy.owner()) {
        return 0;
    }
    if (kind == RL_ULTRACOMPRESS_RGBA) {
        ultra_scratch_scope scratch(codec->scratch);
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        // One byte more: each pixel is written as four bytes, the fourth
        // overwritten by the next pixel.
        uint8_t* const rgb = scratch.take(pixels * 3 + 1);
        if (rgb == nullptr) {
            return 0;
        }
        for (uint64_t i = 0; i < pixels; ++i) {
            put_le32(rgb + 3 * i, get_le32(input + 4 * i));
        }
        ultra_write_jpeg(&w, rgb, width, height, 3, codec->jpeg_quality);
        return w.failed ? 0 : static_cast<uint32_t>(w.at);
    }
    ultra_scratch_scope scratch(codec->scratch);
    // The encoder simplifies the indices of a copy; the caller's data stays.
    uint8_t* const blocks = scratch.take(bytes);
    if (blocks == nullptr) {
        return 0;
    }
    std::memcpy(blocks, input, size_t(bytes));
    const ultra_image image{blocks, uint64_t(width / 4) * uint64_t(height / 4), ultra_block_bytes(kind), width / 4,
                            height / 4};
    return ultra_encode_blocks(codec, &w, image, kind) ? static_cast<uint32_t>(w.at) : 0;
}

bool rl_texture_ultracompress_decode(rl_texture_ultracompress* codec, uint8_t* output, int32_t kind, int32_t width,
                                     int32_t height, const uint8_t* data, uint32_t length)
{
    const uint64_t bytes = rl_texture_ultracompress_data_size(kind, width, height);
    if (!ultra_ready(codec) || bytes == 0 || output == nullptr || data == nullptr) {
        return false;
    }
    ultra_reader r{data, length};
    if (ultra_is_small(width, height)) {
        ultra_scratch_scope scratch(codec->scratch);
        uint8_t* const decoded = scratch.take(bytes);
        if (decoded == nullptr) {
            return false;
        }
        ultra_read_lz4(&r, decoded, bytes);
        // Every byte sent must belong to the one chunk.
        if (r.failed || r.at != length) {
            return false;
        }
        std::memcpy(output, decoded, size_t(bytes));
        return true;
    }
    const ultra_busy_scope busy;
    if (!busy.owner()) {
        return false;
    }
    ultra_scratch_scope scratch(codec->scratch);
    if (kind == RL_ULTRACOMPRESS_RGBA) {
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        // One byte more: each pixel is read as four bytes.
        uint8_t* const rgb = scratch.take(pixels * 3 + 1);
        if (rgb == nullptr) {
            return false;
        }
        ultra_read_jpeg(&r, rgb, width, height, 3);
        if (r.failed) {
            return false;
        }
        // The fourth bytes of the output stay as they are.
        const __m128i low_three = _mm_set1_epi32(0x00FFFFFF);
        uint64_t i = 0;
        for (; i + 4 <= pixels; i += 4) {
            __m128i* const at = reinterpret_cast<__m128i*>(output + 4 * i);
            _mm_storeu_si128(at, ultra_select(low_three, ultra_rgb_lanes(rgb + 3 * i), _mm_loadu_si128(at)));
        }
        for (; i < pixels; ++i) {
            uint8_t* const at = output + 4 * i;
            put_le32(at, (get_le32(rgb + 3 * i) & 0x00FFFFFFu) | (get_le32(at) & 0xFF000000u));
        }
        return true;
    }
    // The blocks are written only once every part has been read whole.
    const ultra_image image{output, uint64_t(width / 4) * uint64_t(height / 4), ultra_block_bytes(kind), width / 4,
                            height / 4};
    return ultra_decode_blocks(codec, &r, image, kind);
}
