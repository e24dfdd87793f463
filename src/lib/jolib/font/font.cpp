#include "lib/jolib/font/font.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/font/font_texture.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

struct font_alias {
    float scale;
    int32_t font_index;
    float draw_offset;
    float line_adjustment;
};

constexpr font_alias NO_ALIAS = {1.0f, -1, 0.0f, 0.0f};

// The font table. `allocators` runs beside `fonts` so that unloading can give
// each block back to where it came from.
struct font_table {
    font** fonts = nullptr;
    v_allocator** allocators = nullptr;
    uint32_t capacity = 0;
    int32_t count = 0;
    font* default_font = nullptr;
    font_alias* aliases = nullptr;
    uint32_t alias_capacity = 0;
    int32_t alias_count = 0;
};

font_table g_table;

// What an id stands for.
struct font_use {
    font* f = nullptr;
    float scale = 1.0f;
    float draw_offset = 0.0f;
    float line_adjustment = 0.0f;
};

font_use resolve(int32_t id)
{
    font_use use;
    if (id < -1) {
        const int64_t alias = int64_t{id} - FONT_ALIAS_BASE;
        if (alias >= 0 && alias < g_table.alias_count) {
            const font_alias& a = g_table.aliases[alias];
            use.scale = a.scale;
            use.draw_offset = a.draw_offset;
            use.line_adjustment = a.line_adjustment;
            id = a.font_index;
            if (id < -1) {
                return use;
            }
        } else {
            id = -1;
        }
    }
    if (id == -1) {
        use.f = g_table.default_font;
    } else if (id < g_table.count) {
        use.f = g_table.fonts[id];
    }
    return use;
}

// Scaled sizes are truncated to int like the renderer's; values a hostile
// file can push past the int range stop at its ends.
int32_t to_int(double value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return 2147483647;
    }
    if (value <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(value);
}

// to_int of a whole number below 2^53 in size (exact as a double), without
// the trip through double.
int32_t clamp_to_int(int64_t value)
{
    if (value >= 2147483647) {
        return 2147483647;
    }
    if (value <= -2147483647 - 1) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(value);
}

// The advance of `code` followed by `next` in the font's units: the glyph's
// advance (the out-of-range one for a code outside the font) plus the
// spacing and the kerning against `next`.
int64_t advance_units(const font& f, uint32_t code, uint32_t next)
{
    const int64_t g = int64_t{code} - f.first_code;
    if (g < 0 || g >= f.glyph_count) {
        return int64_t{f.out_of_range_advance} + f.spacing;
    }
    const font_glyph& glyph = f.glyphs[g];
    int64_t a = int64_t{glyph.advance} + f.spacing;
    if (glyph.first_pair >= 0 && next != 0 && next != '\n') {
        const int64_t m = int64_t{next} - f.first_code;
        if (m >= 0 && m < f.glyph_count) {
            // Pairs are sorted by first, then second glyph: the walk ends at
            // the first pair of another glyph or at or past the follower.
            for (int32_t p = glyph.first_pair; p < f.kerning_count && f.kerning[p].first == g; ++p) {
                if (f.kerning[p].second >= m) {
                    if (f.kerning[p].second == m) {
                        a += f.kerning[p].adjustment;
                    }
                    break;
                }
            }
        }
    }
    return a;
}

int32_t metrics(const font& f, uint32_t code, uint32_t next, float scale, int32_t* width, int32_t* advance)
{
    const int64_t g = int64_t{code} - f.first_code;
    const bool in_font = g >= 0 && g < f.glyph_count;
    if (width != nullptr) {
        *width = to_int(static_cast<double>(in_font ? f.glyphs[g].width : 0) * scale);
    }
    if (advance != nullptr) {
        *advance = to_int(static_cast<double>(advance_units(f, code, next)) * scale);
    }
    return in_font ? static_cast<int32_t>(g) : -1;
}

uint32_t unit(char c)
{
    return static_cast<uint8_t>(c);
}
uint32_t unit(char16_t c)
{
    return c;
}

template <class ch>
int64_t text_length(const ch* text)
{
    int64_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

template <class ch>
void font_measure_string(int32_t* out_width, int32_t* out_height, const ch* text, int64_t length, int32_t id,
                         bool stop_at_newline)
{
    int32_t width = 0;
    int32_t height = 0;
    if (text != nullptr) {
        const font_use use = resolve(id);
        if (use.f == nullptr) {
            // Callers are meant to keep ids valid; a stale one measures as an
            // empty line rather than reading through a null font.
            height = FONT_MISSING_LINE_HEIGHT;
        } else {
            const font& f = *use.f;
            const double line_step = static_cast<double>(f.line_height) + use.line_adjustment;
            double lines_height = line_step;
            int64_t line = 0;
            int64_t widest = 0;
            const int64_t n = length < 0 ? text_length(text) : length;
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t c = unit(text[i]);
                if (c == '\n') {
                    if (stop_at_newline || i == n - 1) {
                        break;
                    }
                    line = 0;
                    lines_height += line_step;
                    continue;
                }
                const uint32_t next = i + 1 < n ? unit(text[i + 1]) : 0;
                int32_t advance = 0;
                metrics(f, c, next, use.scale, nullptr, &advance);
                line += advance;
                widest = line > widest ? line : widest;
            }
            width = to_int(static_cast<double>(widest));
            height = to_int(lines_height * use.scale);
        }
    }
    if (out_width != nullptr) {
        *out_width = width;
    }
    if (out_height != nullptr) {
        *out_height = height;
    }
}

bool is_blank(uint32_t c)
{
    return c == ' ' || c == '\t';
}

// The width font_measure_string gives a line as it grows one character at a
// time, kept as running sums instead of measuring the whole line again after
// every character. The measure is the largest prefix sum of the advances,
// each with the kerning against the following character and the last one
// with none; so a character's advance is final only once the next one is
// known, and the sums hold every character but the last.
class line_measure {
public:
    explicit line_measure(int32_t id) : use_(resolve(id)), unit_scale_(use_.scale == 1.0f) {}

    // Appends `c` and returns the line's width as the string-size operation
    // would measure it.
    int32_t append(uint32_t c)
    {
        ++count_;
        if (use_.f == nullptr) {
            return 0;  // an id without a font measures 0 wide
        }
        if (count_ > 1) {
            // Without kerning pairs the last advance stays what it was alone.
            done_ += last_kerns_ ? advance(last_, c) : last_alone_;
            widest_ = done_ > widest_ ? done_ : widest_;
        }
        last_ = c;
        last_alone_ = advance(c, 0);
        last_kerns_ = has_pairs(c);
        const int64_t line = done_ + last_alone_;
        return clamp_to_int(line > widest_ ? line : widest_);
    }

    // Empties the line.
    void clear()
    {
        count_ = 0;
        done_ = 0;
        widest_ = 0;
    }

    int32_t count() const { return count_; }

private:
    // As metrics gives it; at scale 1 without the trip through double.
    int64_t advance(uint32_t c, uint32_t next) const
    {
        const int64_t units = advance_units(*use_.f, c, next);
        return unit_scale_ ? clamp_to_int(units) : to_int(static_cast<double>(units) * use_.scale);
    }

    bool has_pairs(uint32_t c) const
    {
        const font& f = *use_.f;
        const int64_t g = int64_t{c} - f.first_code;
        return g >= 0 && g < f.glyph_count && f.glyphs[g].first_pair >= 0;
    }

    font_use use_;
    bool unit_scale_;  // the id's scale is 1
    int32_t count_ = 0;
    uint32_t last_ = 0;
    int64_t last_alone_ = 0;   // the last character's advance with no follower
    bool last_kerns_ = false;  // whether a follower can change that advance
    int64_t done_ = 0;         // advances of every character but the last
    int64_t widest_ = 0;       // the largest of 0 and the prefix sums within done_
};

template <class ch>
int32_t wrap(int32_t* lengths, int32_t* starts, const ch* text, int32_t max_width, int32_t max_lines, ch markup,
             int32_t id, float scale)
{
    if (text == nullptr || lengths == nullptr || starts == nullptr || max_lines <= 0) {
        return 0;
    }
    if (max_width <= 0) {
        max_width = FONT_WRAP_DEFAULT_WIDTH;
    }
    const int64_t n = text_length(text);
    int64_t pos = 0;
    while (pos < n && (is_blank(unit(text[pos])) || text[pos] == '\n')) {
        ++pos;
    }
    // The characters measured so far on the line (markup runs left out).
    line_measure measure(id);
    int32_t lines = 0;
    while (pos < n && lines < max_lines) {
        while (pos < n && is_blank(unit(text[pos]))) {
            ++pos;
        }
        if (pos >= n) {
            break;
        }
        const int64_t start = pos;
        int64_t end = n;
        int64_t next_start = n;
        int64_t break_at = -1;
        bool in_markup = false;
        measure.clear();
        for (int64_t i = start; i < n; ++i) {
            const uint32_t c = unit(text[i]);
            if (c == '\n') {
                end = i;
                next_start = i + 1;
                break;
            }
            if (in_markup) {
                if (!is_blank(c)) {
                    continue;
                }
                in_markup = false;
            } else if (markup != 0 && text[i] == markup) {
                in_markup = true;
                continue;
            }
            if (is_blank(c) && i > start && !is_blank(unit(text[i - 1]))) {
                break_at = i;
            }
            if (measure.count() == FONT_WRAP_LINE_CHARS) {
                // Only a font with (nearly) zero advances gets here: the line
                // ends where the measuring buffer would.
                end = i;
                next_start = i;
                break;
            }
            const int32_t width = measure.append(c);
            if (static_cast<double>(width) * scale >= max_width) {
                if (break_at > start) {
                    end = break_at;
                } else {
                    // No break point: cut the word before this character, but
                    // keep at least one so that a glyph wider than the line
                    // cannot leave every following line empty.
                    end = i > start ? i : i + 1;
                }
                next_start = end;
                break;
            }
            if (c == '-') {
                break_at = i + 1;
            }
        }
        starts[lines] = static_cast<int32_t>(start);
        lengths[lines] = static_cast<int32_t>(end - start);
        ++lines;
        pos = next_start;
    }
    return lines;
}

bool plain_file_name(const char* name)
{
    return cfile_is_content_name(name) && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

// Gives a block back to its allocator: freed where the allocator frees, the
// top set back where it is a stack pool (to `top`, its top before the block).
void give_back(v_allocator* allocator, void* block, uint64_t top)
{
    if (allocator->supports_free()) {
        allocator->free(block);
    } else if (allocator->is_stack_pool()) {
        allocator->release_to(top);
    }
}

font* font_load(const char* name, v_allocator* allocator)
{
    char path[256];
    if (std::snprintf(path, sizeof path, "%s.vf3_pc", name) >= static_cast<int>(sizeof path)) {
        content_refuse(name, "font name too long for a path");
        return nullptr;
    }
    cfile_handle* file = cfile_open(path, "rb");
    if (file == nullptr) {
        content_refuse(path, "cannot be opened");
        return nullptr;
    }
    const uint64_t size = cfile_length(file);
    const uint64_t top = allocator->is_stack_pool() ? allocator->used_bytes() : 0;
    void* block = size >= FONT_FILE_HEADER_SIZE ? allocator->alloc(size, 16) : nullptr;
    if (block == nullptr) {
        cfile_close(file);
        if (size < FONT_FILE_HEADER_SIZE) {
            content_refuse(path, "shorter than the font record");
        } else {
            content_refuse(path, "no room for its %llu bytes", static_cast<unsigned long long>(size));
        }
        return nullptr;
    }
    const bool read = cfile_read(block, size, file) == size;
    cfile_close(file);
    if (!read || !font_file_fixup(block, size, path)) {
        if (!read) {
            content_refuse(path, "short read");
        }
        give_back(allocator, block, top);
        return nullptr;
    }
    auto* f = static_cast<font*>(block);
    // The texture name comes from the file: a path built from anything but a
    // plain file name could reach outside the font's folder.
    if (!plain_file_name(f->streamed_bitmap_name)) {
        content_refuse(path, "glyph texture name %s is not a plain file name", f->streamed_bitmap_name);
        give_back(allocator, block, top);
        return nullptr;
    }
    char folder[256];
    path_get_directory(folder, sizeof folder, path);
    f->bitmap_handle = font_texture_load(folder, f->streamed_bitmap_name, allocator);
    return f;
}

}  // namespace

int32_t font_register(const char* name, v_allocator* allocator, int32_t value)
{
    if (name == nullptr || allocator == nullptr) {
        content_refuse(name, "no font name or no allocator to load it into");
        return -1;
    }
    if (g_table.fonts == nullptr) {
        const uint32_t capacity = jolib_get_settings().font_capacity;
        if (capacity == 0) {
            content_refuse(name, "the font table has no room (its capacity is 0)");
            return -1;
        }
        g_table.fonts = static_cast<font**>(heap_alloc_locked(sizeof(font*) * capacity, 0));
        g_table.allocators = static_cast<v_allocator**>(heap_alloc_locked(sizeof(v_allocator*) * capacity, 0));
        if (g_table.fonts == nullptr || g_table.allocators == nullptr) {
            heap_free_locked(g_table.fonts);
            heap_free_locked(g_table.allocators);
            g_table.fonts = nullptr;
            g_table.allocators = nullptr;
            content_refuse(name, "no memory for the font table");
            return -1;
        }
        g_table.capacity = capacity;
        g_table.count = 0;
    }
    if (static_cast<uint32_t>(g_table.count) >= g_table.capacity) {
        content_refuse(name, "the font table is full (%u fonts)", g_table.capacity);
        return -1;
    }
    font* f = font_load(name, allocator);
    if (f == nullptr) {
        return -1;
    }
    if (value >= 0) {
        f->value = value;
    }
    const int32_t index = g_table.count++;
    g_table.fonts[index] = f;
    g_table.allocators[index] = allocator;
    if (g_table.default_font == nullptr) {
        g_table.default_font = f;
    }
    return index;
}

int32_t font_add_alias(int32_t font_index, float scale, float draw_offset, float line_adjustment)
{
    if (font_index < -1) {
        return -1;
    }
    if (g_table.aliases == nullptr) {
        const uint32_t capacity = jolib_get_settings().font_alias_capacity;
        if (capacity == 0) {
            return -1;
        }
        g_table.aliases = static_cast<font_alias*>(heap_alloc_locked(sizeof(font_alias) * capacity, 0));
        if (g_table.aliases == nullptr) {
            return -1;
        }
        g_table.alias_capacity = capacity;
        for (uint32_t i = 0; i < capacity; ++i) {
            g_table.aliases[i] = NO_ALIAS;
        }
        g_table.alias_count = 0;
    }
    if (static_cast<uint32_t>(g_table.alias_count) >= g_table.alias_capacity) {
        return -1;
    }
    const int32_t k = g_table.alias_count++;
    g_table.aliases[k] = {scale, font_index, draw_offset, line_adjustment};
    return FONT_ALIAS_BASE + k;
}

void font_reset_aliases()
{
    for (uint32_t i = 0; i < g_table.alias_capacity; ++i) {
        g_table.aliases[i] = NO_ALIAS;
    }
    g_table.alias_count = 0;
}

void font_set_default(int32_t index)
{
    if (index >= 0 && index < g_table.count) {
        g_table.default_font = g_table.fonts[index];
    }
}

const font* font_get(int32_t id)
{
    return resolve(id).f;
}

float font_get_scale(int32_t id)
{
    return resolve(id).scale;
}

float font_get_draw_offset(int32_t id)
{
    return resolve(id).draw_offset;
}

float font_get_line_adjustment(int32_t id)
{
    return resolve(id).line_adjustment;
}

int32_t font_get_line_height(int32_t id)
{
    const font_use use = resolve(id);
    if (use.f == nullptr) {
        return FONT_MISSING_LINE_HEIGHT;
    }
    return to_int((static_cast<double>(use.f->line_height) + use.line_adjustment) * use.scale);
}

int32_t font_get_char_metrics(uint16_t code, uint16_t next, int32_t* width, int32_t* advance, int32_t id)
{
    const font_use use = resolve(id);
    if (use.f == nullptr) {
        if (width != nullptr) {
            *width = 0;
        }
        if (advance != nullptr) {
            *advance = 0;
        }
        return -1;
    }
    return metrics(*use.f, code, next, use.scale, width, advance);
}

int32_t font_get_char_advance(uint16_t code, uint16_t next, int32_t* width, int32_t* advance, int32_t id)
{
    return font_get_char_metrics(code, next, width, advance, id);
}

int32_t font_get_char_metrics_8bit(uint8_t code, uint8_t next, int32_t* width, int32_t* advance, int32_t id)
{
    return font_get_char_metrics(code, next, width, advance, id);
}

void font_get_string_size(int32_t* width, int32_t* height, const char* text, int32_t length, int32_t id,
                          bool stop_at_newline)
{
    font_measure_string(width, height, text, length, id, stop_at_newline);
}

void font_get_wide_string_size(int32_t* width, int32_t* height, const char16_t* text, int32_t length, int32_t id,
                               bool stop_at_newline)
{
    font_measure_string(width, height, text, length, id, stop_at_newline);
}

int32_t font_wrap_text(int32_t* line_lengths, int32_t* line_starts, const char* text, int32_t max_width,
                       int32_t max_lines, char markup, int32_t id, float scale)
{
    return wrap(line_lengths, line_starts, text, max_width, max_lines, markup, id, scale);
}

int32_t font_wrap_wide_text(int32_t* line_lengths, int32_t* line_starts, const char16_t* text, int32_t max_width,
                            int32_t max_lines, char16_t markup, int32_t id, float scale)
{
    return wrap(line_lengths, line_starts, text, max_width, max_lines, markup, id, scale);
}

void font_unload_all()
{
    for (int32_t i = 0; i < g_table.count; ++i) {
        font* f = g_table.fonts[i];
        font_texture_unload(f->streamed_bitmap_name, f->bitmap_name);
        v_allocator* allocator = g_table.allocators[i];
        if (allocator->supports_free()) {
            allocator->free(f);
        }
    }
    heap_free_locked(g_table.fonts);
    heap_free_locked(g_table.allocators);
    g_table.fonts = nullptr;
    g_table.allocators = nullptr;
    g_table.capacity = 0;
    g_table.count = 0;
    g_table.default_font = nullptr;
}
