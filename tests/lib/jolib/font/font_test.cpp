#include "lib/jolib/font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "content_write/vf3_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

// Glyphs 'a' 'b' 'c' with kerning a-b -2, a-c +1, b-a -1; spacing 1,
// out-of-range advance 3, line height 12.
vf3_font_desc abc_font()
{
    vf3_font_desc d;
    d.first_code = 'a';
    d.out_of_range_advance = 3;
    d.line_height = 12;
    d.spacing = 1;
    d.bitmap_name = "abc.tga";
    d.streamed_bitmap_name = "abc.tga";
    d.glyphs = {{5, 4, 0, 0}, {6, 5, 4, 0}, {7, 6, 9, 0}};
    d.kerning = {{1, 0, -1}, {0, 2, 1}, {0, 1, -2}};
    return d;
}

// Codes 32-126, every advance `advance` (width 8): easy widths for wrapping.
vf3_font_desc mono_font(int32_t advance)
{
    vf3_font_desc d;
    d.first_code = 32;
    d.line_height = 10;
    d.streamed_bitmap_name = "mono.tga";
    d.glyphs.assign(95, {advance, 8, 0, 0});
    return d;
}

std::vector<uint8_t> bytes_of(const vf3_font_desc& desc)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vf3_write_memory(desc, &bytes, &error)) << error;
    return bytes;
}

class font_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        block.resize(1 << 20);
        pool.init(block.data(), block.size(), "font test", 16, 0);
    }

    void TearDown() override
    {
        font_unload_all();
        font_reset_aliases();
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    int32_t add(const std::string& name, const vf3_font_desc& desc, int32_t value = -1)
    {
        write_file(name + ".vf3_pc", bytes_of(desc));
        return font_register(name.c_str(), &pool, value);
    }

    std::vector<uint8_t> block;
    mempool pool{"font test"};
};

// Writes little-endian values at offsets, for byte images made by hand.
struct image {
    std::vector<uint8_t> bytes;
    explicit image(size_t size) : bytes(size, 0) {}
    template <class T>
    void put(size_t at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }
};

TEST(vf3_write, smallest_font_matches_the_hand_made_image)
{
    vf3_font_desc d;
    d.tag = 0x11223344;
    d.first_code = 'A';
    d.out_of_range_advance = 7;
    d.line_height = 14;
    d.cell_height = 12;
    d.value = 5;
    d.spacing = -1;
    d.origin_y = -3;
    d.origin_x = 2;
    d.bitmap_name = "small.tga";
    d.streamed_bitmap_name = "small_s.tga";
    d.glyphs = {{9, 8, 0, 0}, {10, 8, 8, 0}};
    d.kerning = {{0, 1, -2}};

    image want(280);
    want.put<uint32_t>(0, 0x11223344);
    want.put<int32_t>(4, 4);
    want.put<int32_t>(8, 2);
    want.put<int32_t>(12, 'A');
    want.put<int32_t>(16, 7);
    want.put<uint16_t>(20, 14);
    want.put<uint16_t>(22, 12);
    want.put<int32_t>(24, 5);
    want.put<int32_t>(28, -1);
    want.put<int32_t>(32, 1);
    want.put<int16_t>(36, -3);
    want.put<int16_t>(38, 2);
    std::memcpy(want.bytes.data() + 40, "small.tga", 9);
    std::memcpy(want.bytes.data() + 104, "small_s.tga", 11);
    want.put<uint16_t>(208, 0);  // pair: first, second, adjustment; padded to 224
    want.put<uint16_t>(210, 1);
    want.put<int16_t>(212, -2);
    want.put<int32_t>(224, 9);  // glyph 0: advance, width, 4 bytes, first pair 0
    want.put<int32_t>(228, 8);
    want.put<int16_t>(236, 0);
    want.put<int32_t>(240, 10);  // glyph 1: no pairs
    want.put<int32_t>(244, 8);
    want.put<int16_t>(252, -1);
    want.put<int32_t>(256, 0);  // x positions, padded to 272
    want.put<int32_t>(260, 8);
    want.put<int32_t>(272, 0);  // y positions
    want.put<int32_t>(276, 0);
    EXPECT_EQ(bytes_of(d), want.bytes);
}

TEST(vf3_write, refuses_what_the_loader_could_not_use)
{
    vf3_font_desc d = abc_font();
    std::vector<uint8_t> out;
    std::string error;
    d.kerning.push_back({0, 3, 1});  // glyph 3 does not exist
    EXPECT_FALSE(vf3_write_memory(d, &out, &error));
    d = abc_font();
    d.kerning.push_back({0, 1, 4});  // a-b twice
    EXPECT_FALSE(vf3_write_memory(d, &out, &error));
    d = abc_font();
    d.streamed_bitmap_name.assign(64, 'x');
    EXPECT_FALSE(vf3_write_memory(d, &out, &error));
}

TEST_F(font_test, char_metrics_table)
{
    ASSERT_EQ(add("abc", abc_font()), 0);
    struct row {
        uint16_t code;
        uint16_t next;
        int32_t width;
        int32_t advance;
        int32_t glyph;
    };
    const row rows[] = {
        {'a', 0, 4, 6, 0},       // no follower: no kerning
        {'a', 'b', 4, 4, 0},     // 5 + 1 - 2
        {'a', 'c', 4, 7, 0},     // 5 + 1 + 1
        {'a', 'a', 4, 6, 0},     // the walk stops at a-b, past the follower
        {'a', '\n', 4, 6, 0},    // never before a line feed
        {'a', 'z', 4, 6, 0},     // follower outside the font
        {'b', 'a', 5, 6, 1},     // 6 + 1 - 1
        {'b', 'c', 5, 7, 1},     // b's pairs end with the table
        {'c', 'a', 6, 8, 2},     // no pairs
        {'`', 'a', 0, 4, -1},    // below the first code: 3 + 1
        {'d', 0, 0, 4, -1},      // beyond the glyphs
        {0xFFFF, 'a', 0, 4, -1}  // the top of the 16-bit range
    };
    for (const row& r : rows) {
        int32_t width = -99;
        int32_t advance = -99;
        EXPECT_EQ(font_get_char_metrics(r.code, r.next, &width, &advance, FONT_DEFAULT), r.glyph) << r.code;
        EXPECT_EQ(width, r.width) << r.code << " " << r.next;
        EXPECT_EQ(advance, r.advance) << r.code << " " << r.next;
    }
    int32_t advance = 0;
    EXPECT_EQ(font_get_char_metrics_8bit('a', 'b', nullptr, &advance, 0), 0);
    EXPECT_EQ(advance, 4);
}

TEST_F(font_test, string_size_table)
{
    ASSERT_EQ(add("abc", abc_font()), 0);
    struct row {
        const char* text;
        int32_t length;
        bool stop;
        int32_t width;
        int32_t height;
    };
    const row rows[] = {
        {"a", -1, false, 6, 12},            // one glyph
        {"ab", -1, false, 11, 12},          // a kerned against b
        {"ab", 1, false, 6, 12},            // the length ends the text: no kerning
        {"a\n", -1, false, 6, 12},          // a last line feed adds no line
        {"a\nb", -1, false, 7, 24},         // a character after it does
        {"a\nb", -1, true, 6, 12},          // stop at the first line feed
        {"ab\nc\n\nb", -1, false, 11, 48},  // the widest line; an empty line counts
        {"", -1, false, 0, 12},             // one empty line
        {"a`a", -1, false, 16, 12},         // the out-of-range advance in between
    };
    for (const row& r : rows) {
        int32_t width = -1;
        int32_t height = -1;
        font_get_string_size(&width, &height, r.text, r.length, FONT_DEFAULT, r.stop);
        EXPECT_EQ(width, r.width) << r.text;
        EXPECT_EQ(height, r.height) << r.text;
        // 16-bit text measures alike.
        std::u16string wide(r.text, r.text + std::strlen(r.text));
        font_get_wide_string_size(&width, &height, wide.c_str(), r.length, FONT_DEFAULT, r.stop);
        EXPECT_EQ(width, r.width) << r.text;
        EXPECT_EQ(height, r.height) << r.text;
    }
    int32_t width = -1;
    int32_t height = -1;
    font_get_string_size(&width, &height, nullptr, -1, FONT_DEFAULT, false);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// An id that resolves to no font measures as width 0 and height 16 instead
// of reading through a null font.
TEST_F(font_test, ids_without_a_font_measure_as_an_empty_line)
{
    const int32_t alias = font_add_alias(3, 2.0f, 0.0f, 0.0f);  // no font 3 yet
    for (const int32_t id : {FONT_DEFAULT, 0, 7, alias}) {
        int32_t width = -1;
        int32_t height = -1;
        font_get_string_size(&width, &height, "abc", -1, id, false);
        EXPECT_EQ(width, 0) << id;
        EXPECT_EQ(height, FONT_MISSING_LINE_HEIGHT) << id;
        EXPECT_EQ(font_get_line_height(id), FONT_MISSING_LINE_HEIGHT);
        int32_t advance = -1;
        EXPECT_EQ(font_get_char_metrics('a', 0, nullptr, &advance, id), -1);
        EXPECT_EQ(advance, 0);
        int32_t lengths[4];
        int32_t starts[4];
        EXPECT_EQ(font_wrap_text(lengths, starts, "ab cd", 50, 4, 0, id, 1.0f), 1);  // nothing is wide
    }
}

TEST_F(font_test, alias_scales_advances_and_height)
{
    ASSERT_EQ(add("abc", abc_font()), 0);
    const int32_t big = font_add_alias(0, 2.0f, 3.0f, 2.0f);
    EXPECT_EQ(big, FONT_ALIAS_BASE);
    EXPECT_EQ(font_get(big), font_get(0));
    EXPECT_EQ(font_get_scale(big), 2.0f);
    EXPECT_EQ(font_get_draw_offset(big), 3.0f);
    EXPECT_EQ(font_get_line_adjustment(big), 2.0f);
    EXPECT_EQ(font_get_line_height(big), 28);  // (12 + 2) x 2
    int32_t width = 0;
    int32_t advance = 0;
    EXPECT_EQ(font_get_char_metrics('a', 'b', &width, &advance, big), 0);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(advance, 8);
    int32_t height = 0;
    font_get_string_size(&width, &height, "ab\nc", -1, big, false);
    EXPECT_EQ(width, 22);  // (5 + 1 - 2) x 2 + (6 + 1) x 2
    EXPECT_EQ(height, 56);

    // An alias of the default font, and ids that are no alias: the default.
    const int32_t of_default = font_add_alias(FONT_DEFAULT, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(of_default, FONT_ALIAS_BASE + 1);
    EXPECT_EQ(font_get_line_height(of_default), 6);
    for (const int32_t id : {FONT_ALIAS_BASE + 2, INT32_MIN, -2}) {
        EXPECT_EQ(font_get(id), font_get(0)) << id;
        EXPECT_EQ(font_get_scale(id), 1.0f) << id;
    }
    EXPECT_EQ(font_add_alias(-2, 1.0f, 0.0f, 0.0f), -1);
    while (font_add_alias(0, 1.0f, 0.0f, 0.0f) != -1) {
    }
    font_reset_aliases();
    EXPECT_EQ(font_get_scale(big), 1.0f);
    EXPECT_EQ(font_add_alias(0, 3.0f, 0.0f, 0.0f), FONT_ALIAS_BASE);
}

TEST_F(font_test, registration_fills_the_table_and_keeps_the_first_as_default)
{
    const uint32_t capacity = jolib_get_settings().font_capacity;
    ASSERT_GT(capacity, 1u);
    vf3_font_desc other = abc_font();
    other.line_height = 20;
    EXPECT_EQ(add("abc", abc_font(), 42), 0);
    EXPECT_EQ(font_get(0)->value, 42);
    EXPECT_EQ(font_get(0)->cell_height, 12);  // 0 in the file: the line height
    for (uint32_t i = 1; i < capacity; ++i) {
        EXPECT_EQ(add("other" + std::to_string(i), other), static_cast<int32_t>(i));
    }
    EXPECT_EQ(font_get(1)->value, 0);  // -1 keeps the file's value
    EXPECT_EQ(font_get_line_height(FONT_DEFAULT), 12);
    debug_error_capture capture;
    EXPECT_EQ(add("one_too_many", abc_font()), -1);
    EXPECT_TRUE(capture.refused_once("one_too_many", "the font table is full"));
    capture.lines.clear();
    font_unload_all();
    EXPECT_EQ(font_register("missing", &pool, -1), -1);
    EXPECT_TRUE(capture.refused_once("missing.vf3_pc", "cannot be opened"));
    for (uint32_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(add(i == 0 ? "abc" : "other" + std::to_string(i), i == 0 ? abc_font() : other),
                  static_cast<int32_t>(i));
    }
    font_set_default(1);
    EXPECT_EQ(font_get_line_height(FONT_DEFAULT), 20);
    font_set_default(99);
    EXPECT_EQ(font_get_line_height(FONT_DEFAULT), 20);
    font_unload_all();
    EXPECT_EQ(font_get(FONT_DEFAULT), nullptr);
    EXPECT_EQ(add("abc", abc_font()), 0);
}

// Every malformed file is refused with the table and the pool as they were.
TEST_F(font_test, malformed_files_are_refused)
{
    const std::vector<uint8_t> good = bytes_of(abc_font());
    const font_file_layout layout = font_file_layout_of(3, 3);
    ASSERT_EQ(good.size(), layout.end);
    struct row {
        const char* what;
        size_t size;  // 0: keep the size
        size_t at;
        std::vector<uint8_t> bytes;
        const char* refusal;
    };
    auto i32 = [](int32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end() + 1); };
    const row rows[] = {
        {"empty", 1, 0, {}, "shorter than the font record"},
        {"shorter than the record", 207, 0, {}, "shorter than the font record"},
        {"y positions cut short", good.size() - 1, 0, {}, "tables run past the end of the file"},
        {"version 3", 0, 4, i32(3), "version is not 4"},
        {"negative glyph count", 0, 8, i32(-1), "negative glyph or kerning pair count"},
        {"negative pair count", 0, 32, i32(-1), "negative glyph or kerning pair count"},
        {"glyph count past the file", 0, 8, i32(0x7FFFFFFF), "tables run past the end of the file"},
        {"pair count past the file", 0, 32, i32(1000), "tables run past the end of the file"},
        {"first pair at the pair count", 0, layout.glyphs + 12, {3, 0}, "first kerning pair lies past the pair table"},
        {"bitmap name unterminated", 0, 40, std::vector<uint8_t>(64, 'x'), "name not terminated"},
        {"streamed name unterminated", 0, 104, std::vector<uint8_t>(64, 'x'), "name not terminated"},
        {"streamed name climbs out", 0, 104, text("../../secret.tga"),
         "glyph texture name ../../secret.tga is not a plain file name"},
        {"streamed name in a folder", 0, 104, text("sub/abc.tga"), "not a plain file name"},
        {"streamed name absolute", 0, 104, text("/etc/abc.tga"), "not a plain file name"},
        {"streamed name empty", 0, 104, text(""), "not a plain file name"},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bytes = good;
        std::copy(r.bytes.begin(), r.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at));
        if (r.size != 0) {
            bytes.resize(r.size == 1 ? 0 : r.size);
        }
        write_file("bad.vf3_pc", bytes);
        const uint64_t used = pool.used_bytes();
        debug_error_capture capture;
        EXPECT_EQ(font_register("bad", &pool, -1), -1) << r.what;
        EXPECT_TRUE(capture.refused_once("bad.vf3_pc", r.refusal)) << r.what;
        EXPECT_EQ(pool.used_bytes(), used) << r.what;
        EXPECT_EQ(font_get(FONT_DEFAULT), nullptr) << r.what;
    }
    write_file("bad.vf3_pc", good);
    EXPECT_EQ(font_register("bad", &pool, -1), 0);
}

struct wrap_row {
    const char* text;
    int32_t max_width;
    int32_t max_lines;
    float scale;
    std::vector<std::string> lines;
};

template <class ch>
std::vector<std::string> wrapped(const std::basic_string<ch>& text, int32_t max_width, int32_t max_lines, float scale)
{
    std::vector<int32_t> lengths(static_cast<size_t>(max_lines) + 1, -1);
    std::vector<int32_t> starts(static_cast<size_t>(max_lines) + 1, -1);
    int32_t count = 0;
    if constexpr (sizeof(ch) == 1) {
        count = font_wrap_text(lengths.data(), starts.data(), text.c_str(), max_width, max_lines, '$', 0, scale);
    } else {
        count = font_wrap_wide_text(lengths.data(), starts.data(), text.c_str(), max_width, max_lines, u'$', 0, scale);
    }
    std::vector<std::string> lines;
    for (int32_t i = 0; i < count; ++i) {
        std::string line;
        for (int32_t k = 0; k < lengths[i]; ++k) {
            line += static_cast<char>(text[static_cast<size_t>(starts[i] + k)]);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(font_test, wrap_table)
{
    ASSERT_EQ(add("mono", mono_font(10)), 0);  // every character 10 wide
    const std::string forty(40, 'a');
    const wrap_row rows[] = {
        {"aaaa bbbb", 45, 10, 1.0f, {"aaaa", "bbbb"}},
        {"abcdefghij", 45, 10, 1.0f, {"abcd", "efgh", "ij"}},  // cut before the character that overflows
        {"ab-cdef", 45, 10, 1.0f, {"ab-", "cdef"}},            // a break after '-' keeps it
        {"aa bb-cc", 75, 10, 1.0f, {"aa bb-", "cc"}},          // the last break point wins
        {"ab\ncd\n\nef", 45, 10, 1.0f, {"ab", "cd", "", "ef"}},
        {" \t\n  ab  cd", 45, 10, 1.0f, {"ab", "cd"}},          // leading blanks; blanks at a line start
        {"$colour ab cd", 45, 10, 1.0f, {"$colour ab", "cd"}},  // the markup run takes no room
        {"aaaa bbbb cccc", 45, 2, 1.0f, {"aaaa", "bbbb"}},
        {"abcdef", 45, 10, 2.0f, {"ab", "cd", "ef"}},
        {"abc", 5, 10, 1.0f, {"a", "b", "c"}},  // a glyph wider than the line still moves on
        {forty.c_str(), 0, 10, 1.0f, {std::string(29, 'a'), std::string(11, 'a')}},  // 0 means 300
        {forty.c_str(), -5, 10, 1.0f, {std::string(29, 'a'), std::string(11, 'a')}},
        {"", 45, 10, 1.0f, {}},
    };
    for (const wrap_row& r : rows) {
        EXPECT_EQ(wrapped(std::string(r.text), r.max_width, r.max_lines, r.scale), r.lines) << r.text;
        const std::string narrow(r.text);
        EXPECT_EQ(wrapped(std::u16string(narrow.begin(), narrow.end()), r.max_width, r.max_lines, r.scale), r.lines)
            << r.text;
    }
}

// With zero advances nothing ever reaches the width: the line ends when the
// wrapper's measuring buffer is full instead of running past it.
TEST_F(font_test, wrap_of_zero_width_text_stops_at_the_line_buffer)
{
    ASSERT_EQ(add("zero", mono_font(0)), 0);
    const std::string text(600, 'a');
    EXPECT_EQ(wrapped(text, 100, 10, 1.0f),
              (std::vector<std::string>{std::string(FONT_WRAP_LINE_CHARS, 'a'), std::string(89, 'a')}));
    const std::string marked = "$" + std::string(700, 'x') + " " + text;  // markup takes no buffer room
    const std::vector<std::string> lines = wrapped(marked, 100, 10, 1.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 701u + 1u + FONT_WRAP_LINE_CHARS - 1u);
}

// The wrapper as the font code first had it, kept as the reference: every
// character is appended to a line buffer and the whole buffer is measured
// again with the string-size operation.
template <class ch>
int32_t reference_wrap(int32_t* lengths, int32_t* starts, const std::basic_string<ch>& text, int32_t max_width,
                       int32_t max_lines, ch markup, int32_t id, float scale)
{
    auto blank = [](uint32_t c) { return c == ' ' || c == '\t'; };
    auto at = [&text](int64_t i) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<ch>>(text[i])); };
    if (max_width <= 0) {
        max_width = FONT_WRAP_DEFAULT_WIDTH;
    }
    const auto n = static_cast<int64_t>(text.size());
    int64_t pos = 0;
    while (pos < n && (blank(at(pos)) || at(pos) == '\n')) {
        ++pos;
    }
    std::basic_string<ch> buffer;
    int32_t lines = 0;
    while (pos < n && lines < max_lines) {
        while (pos < n && blank(at(pos))) {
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
        buffer.clear();
        for (int64_t i = start; i < n; ++i) {
            const uint32_t c = at(i);
            if (c == '\n') {
                end = i;
                next_start = i + 1;
                break;
            }
            if (in_markup) {
                if (!blank(c)) {
                    continue;
                }
                in_markup = false;
            } else if (markup != 0 && text[i] == markup) {
                in_markup = true;
                continue;
            }
            if (blank(c) && i > start && !blank(at(i - 1))) {
                break_at = i;
            }
            if (buffer.size() == FONT_WRAP_LINE_CHARS) {
                end = i;
                next_start = i;
                break;
            }
            buffer += text[i];
            int32_t width = 0;
            const auto count = static_cast<int32_t>(buffer.size());
            if constexpr (sizeof(ch) == 1) {
                font_get_string_size(&width, nullptr, buffer.c_str(), count, id, false);
            } else {
                font_get_wide_string_size(&width, nullptr, buffer.c_str(), count, id, false);
            }
            if (static_cast<double>(width) * scale >= max_width) {
                end = break_at > start ? break_at : (i > start ? i : i + 1);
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

// Glyphs of uneven advances, some 0 (with spacing -1: a step back), some
// wider than narrow lines, and kerning pairs of either sign between the
// letters, so that a line's width is not the sum of its characters alone and
// can shrink as it grows.
vf3_font_desc uneven_font(uint32_t seed)
{
    std::mt19937 random(seed);
    vf3_font_desc d = mono_font(0);
    d.spacing = -1;
    d.out_of_range_advance = 5;
    for (auto& glyph : d.glyphs) {
        glyph.advance = static_cast<int32_t>(random() % 15);
    }
    d.glyphs['W' - 32].advance = 150;
    d.glyphs['M' - 32].advance = 90;
    d.glyphs['`' - 32].advance = 0;
    d.glyphs['~' - 32].advance = 0;
    const std::string letters = "abcdefgoprtvwyAVWTLM`-";
    for (const char first : letters) {
        for (const char second : letters) {
            if (random() % 3 == 0) {
                d.kerning.push_back({static_cast<uint16_t>(first - 32), static_cast<uint16_t>(second - 32),
                                     static_cast<int16_t>(static_cast<int32_t>(random() % 16) - 9)});
            }
        }
    }
    return d;
}

// A paragraph of words from those letters, with markup runs, hyphens, runs of
// blanks, line feeds and codes outside the font (bytes above 0x7F, and for
// 16-bit text characters far above the font).
std::string paragraph(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const std::string letters = "abcdefgoprtvwyAVWTLM``~";
    std::string text;
    while (text.size() < size) {
        switch (random() % 12) {
            case 0:
                text += "$c" + std::to_string(random() % 100);  // markup up to the next blank
                break;
            case 1:
                text += '\n';
                break;
            case 2:
                text += "\t ";
                break;
            case 3:
                text += '-';
                break;
            case 4:
                text += static_cast<char>(0x80 + random() % 0x80);
                break;
            default:
                for (uint32_t k = 1 + random() % 9; k > 0; --k) {
                    text += letters[random() % letters.size()];
                }
        }
        text += random() % 4 != 0 ? " " : "";
    }
    return text;
}

std::u16string widened(const std::string& text)
{
    std::u16string wide;
    for (const char c : text) {
        const auto u = static_cast<uint8_t>(c);
        wide += u >= 0x80 ? static_cast<char16_t>(0x4E00 + u) : static_cast<char16_t>(u);
    }
    return wide;
}

// Starts and lengths of both wrappers, for text of either width.
template <class ch>
void expect_same_wrap(const std::basic_string<ch>& text, int32_t max_width, int32_t max_lines, int32_t id, float scale,
                      const std::string& what)
{
    std::vector<int32_t> lengths[2];
    std::vector<int32_t> starts[2];
    int32_t count[2];
    for (auto& v : lengths) {
        v.assign(static_cast<size_t>(max_lines), -1);
    }
    for (auto& v : starts) {
        v.assign(static_cast<size_t>(max_lines), -1);
    }
    const ch markup = '$';
    if constexpr (sizeof(ch) == 1) {
        count[0] =
            font_wrap_text(lengths[0].data(), starts[0].data(), text.c_str(), max_width, max_lines, markup, id, scale);
    } else {
        count[0] = font_wrap_wide_text(lengths[0].data(), starts[0].data(), text.c_str(), max_width, max_lines, markup,
                                       id, scale);
    }
    count[1] = reference_wrap(lengths[1].data(), starts[1].data(), text, max_width, max_lines, markup, id, scale);
    ASSERT_EQ(count[0], count[1]) << what;
    EXPECT_EQ(starts[0], starts[1]) << what;
    EXPECT_EQ(lengths[0], lengths[1]) << what;
}

TEST_F(font_test, wrap_matches_the_measuring_reference)
{
    ASSERT_EQ(add("uneven", uneven_font(3)), 0);
    ASSERT_EQ(add("zero", mono_font(0)), 1);
    const int32_t scaled = font_add_alias(0, 1.37f, 0.0f, 0.0f);  // advances truncated after scaling
    struct font_case {
        int32_t id;
        const char* name;
    };
    const font_case fonts[] = {{0, "uneven"}, {1, "zero width"}, {scaled, "uneven x 1.37"}, {7, "no font"}};
    const int32_t widths[] = {0, 1, 9, 23, 64, 151, 320, 640, 1280};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // Odd seeds without line feeds, so that lines of zero width reach the
        // end of the line buffer.
        std::string text = paragraph(seed, 1200);
        if (seed % 2 == 1) {
            std::replace(text.begin(), text.end(), '\n', ' ');
        }
        const std::u16string wide = widened(text);
        for (const font_case& f : fonts) {
            for (const int32_t width : widths) {
                for (const float scale : {1.0f, 0.6f, 2.5f}) {
                    for (const int32_t max_lines : {3, 500}) {
                        const std::string what = std::string(f.name) + ", seed " + std::to_string(seed) + ", width " +
                                                 std::to_string(width) + ", scale " + std::to_string(scale) +
                                                 ", lines " + std::to_string(max_lines);
                        expect_same_wrap(text, width, max_lines, f.id, scale, what);
                        expect_same_wrap(wide, width, max_lines, f.id, scale, what + ", 16-bit");
                    }
                }
            }
        }
    }
}

// The font's glyph texture comes from its folder and is published to the
// bitmap manager; fonts that share it load it once; unloading withdraws it.
TEST_F(font_test, glyph_texture_is_registered_with_the_bitmap_manager)
{
    ASSERT_TRUE(bmpman_init(nullptr, nullptr, &pool, 64, nullptr));
    vf3_source source;
    std::string error;
    ASSERT_TRUE(
        vf3_parse_source("font sample\ntexture sample.tga\ncell 4 2\ncolumns 2\n"
                         "glyph 'A'\n#..#\n.##.\nglyph 'B'\n###\n#..\nglyph 'C' advance 9\n..\n##\n",
                         &source, &error))
        << error;
    vf3_built built;
    ASSERT_TRUE(vf3_build(source, &built, &error)) << error;
    EXPECT_EQ(built.texture_cpu_file, "sample.cvbm_pc");
    write_file("fonts/" + built.font_file, built.font);
    write_file("fonts/" + built.texture_cpu_file, built.texture.cpu);
    write_file("fonts/" + built.texture_gpu_file, built.texture.gpu);
    write_file("fonts/twin.vf3_pc", built.font);

    EXPECT_FALSE(bmpman_is_loaded("sample.tga"));
    ASSERT_EQ(font_register("fonts/sample", &pool, -1), 0);
    ASSERT_TRUE(bmpman_is_loaded("sample.tga"));
    const font* f = font_get(0);
    EXPECT_EQ(f->bitmap_handle, bmpman_find_handle("sample.tga"));
    uint16_t width = 0;
    uint16_t height = 0;
    ASSERT_TRUE(bmpman_get_size(f->bitmap_handle, &width, &height));
    EXPECT_EQ(width, 8);  // two cells of 4 per row, two rows of 2
    EXPECT_EQ(height, 4);
    // Glyph 'C' sits in the second row: its cell's top left pixel is clear,
    // the one below it set (B8G8R8A8).
    const uint8_t* pixels = bmpman_get_data(f->bitmap_handle);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(f->x_positions[2], 0);
    EXPECT_EQ(f->y_positions[2], 2);
    EXPECT_EQ(pixels[(2 * 8 + 0) * 4 + 3], 0);
    EXPECT_EQ(pixels[(3 * 8 + 0) * 4 + 3], 255);
    int32_t advance = 0;
    font_get_char_metrics('C', 0, nullptr, &advance, 0);
    EXPECT_EQ(advance, 9);

    // A second font naming the same texture does not load it again.
    ASSERT_EQ(font_register("fonts/twin", &pool, -1), 1);
    EXPECT_EQ(font_get(1)->bitmap_handle, f->bitmap_handle);

    font_unload_all();
    EXPECT_FALSE(bmpman_is_loaded("sample.tga"));
    EXPECT_EQ(peg_file_find("sample"), nullptr);
}

// The sample content in data/fonts is a real source: it builds, and its
// glyphs are the 95 printable ASCII codes in 8x8 cells.
TEST_F(font_test, built_in_font_source_builds)
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../../data/fonts/mono8.font";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    vf3_source source;
    std::string error;
    ASSERT_TRUE(vf3_parse_source(text.str(), &source, &error)) << error;
    vf3_built built;
    ASSERT_TRUE(vf3_build(source, &built, &error)) << error;
    write_file(built.font_file, built.font);
    ASSERT_EQ(font_register("mono8", &pool, -1), 0);
    const font* f = font_get(0);
    EXPECT_EQ(f->first_code, 32);
    EXPECT_EQ(f->glyph_count, 95);
    EXPECT_EQ(f->cell_height, 8);
    EXPECT_EQ(source.texture_width, 128);
    EXPECT_EQ(source.texture_height, 48);
    int32_t width = 0;
    int32_t height = 0;
    font_get_string_size(&width, &height, "Hello, world!\n~", -1, 0, false);
    EXPECT_EQ(width, 13 * 8);
    EXPECT_EQ(height, 20);
    // Every glyph but the space sets some pixel of its cell.
    for (int32_t g = 1; g < 95; ++g) {
        bool any = false;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const size_t at = (static_cast<size_t>(f->y_positions[g] + y) * 128 + f->x_positions[g] + x) * 4;
                any |= source.pixels[at + 3] != 0;
            }
        }
        EXPECT_TRUE(any) << static_cast<char>(32 + g);
    }
}

TEST(vf3_source, errors_name_the_line)
{
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"font f\ntexture t.tga\ncell 2 1\nglyph 'a'\n##\nglyph 'c'\n##\n", "line 6"},  // gap in codes
        {"font f\ntexture t.tga\ncell 2 1\nglyph 'a'\n###\n", "line 5"},                // wider than the cell
        {"font f\ntexture t.tga\ncell 2 2\nglyph 'a'\n##\n", "line 4"},                 // rows missing
        {"font f\ntexture t.tga\ncell 2 1\nglyph 'a'\n#x\n", "line 5"},                 // not a pixel
        {"font f\ntexture t.tga\ncell 2 1\nkern 'a' 'z' 1\nglyph 'a'\n##\n", "line 4"},
        {"font f\ntexture t.tga\ncells 2 1\n", "line 3"},
        {"texture t.tga\ncell 2 1\nglyph 'a'\n##\n", "needs font"},
    };
    for (const auto& r : rows) {
        vf3_source source;
        std::string error;
        EXPECT_FALSE(vf3_parse_source(r.text, &source, &error)) << r.text;
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
    }
}

}  // namespace
