#include "content_write/vf3_write.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "lib/jolib/font/font_file.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

bool vf3_write_fail(std::string* error, const std::string& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace

bool vf3_write_memory(const vf3_font_desc& desc, std::vector<uint8_t>* out, std::string* error)
{
    if (desc.bitmap_name.size() >= FONT_NAME_SIZE || desc.streamed_bitmap_name.size() >= FONT_NAME_SIZE) {
        return vf3_write_fail(error, "bitmap name of 64 characters or more");
    }
    if (desc.glyphs.size() > 0x7FFFFFFF || desc.kerning.size() > 0x7FFF) {
        return vf3_write_fail(error, "too many glyphs or kerning pairs");
    }
    std::vector<vf3_kerning_desc> pairs = desc.kerning;
    std::sort(pairs.begin(), pairs.end(), [](const vf3_kerning_desc& a, const vf3_kerning_desc& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first >= desc.glyphs.size() || pairs[i].second >= desc.glyphs.size()) {
            return vf3_write_fail(error, "kerning pair names a glyph outside the font");
        }
        if (i > 0 && pairs[i].first == pairs[i - 1].first && pairs[i].second == pairs[i - 1].second) {
            return vf3_write_fail(error, "two kerning pairs for the same glyphs");
        }
    }
    const auto glyph_count = static_cast<int32_t>(desc.glyphs.size());
    const auto pair_count = static_cast<int32_t>(pairs.size());
    const font_file_layout layout = font_file_layout_of(glyph_count, pair_count);
    out->assign(layout.end, 0);

    font head{};
    head.tag = desc.tag;
    head.version = FONT_FILE_VERSION;
    head.glyph_count = glyph_count;
    head.first_code = desc.first_code;
    head.out_of_range_advance = desc.out_of_range_advance;
    head.line_height = desc.line_height;
    head.cell_height = desc.cell_height;
    head.value = desc.value;
    head.spacing = desc.spacing;
    head.kerning_count = pair_count;
    head.origin_y = desc.origin_y;
    head.origin_x = desc.origin_x;
    std::memcpy(head.bitmap_name, desc.bitmap_name.c_str(), desc.bitmap_name.size());
    std::memcpy(head.streamed_bitmap_name, desc.streamed_bitmap_name.c_str(), desc.streamed_bitmap_name.size());
    // The pointer fields stay zero: the loader fills them.
    std::memcpy(out->data(), &head, sizeof head);

    for (size_t i = 0; i < pairs.size(); ++i) {
        const font_kerning_pair pair{pairs[i].first, pairs[i].second, pairs[i].adjustment};
        std::memcpy(out->data() + layout.kerning + i * sizeof pair, &pair, sizeof pair);
    }
    // The pairs are sorted by first glyph: each glyph's first pair is the
    // lowest index naming it.
    std::vector<int16_t> first_pair(desc.glyphs.size(), FONT_NO_KERNING);
    for (size_t i = pairs.size(); i-- > 0;) {
        first_pair[pairs[i].first] = static_cast<int16_t>(i);
    }
    for (size_t g = 0; g < desc.glyphs.size(); ++g) {
        font_glyph glyph{};
        glyph.advance = desc.glyphs[g].advance;
        glyph.width = desc.glyphs[g].width;
        glyph.first_pair = first_pair[g];
        std::memcpy(out->data() + layout.glyphs + g * sizeof glyph, &glyph, sizeof glyph);
        put_le32(out->data() + layout.x_positions + g * sizeof(int32_t), static_cast<uint32_t>(desc.glyphs[g].x));
        put_le32(out->data() + layout.y_positions + g * sizeof(int32_t), static_cast<uint32_t>(desc.glyphs[g].y));
    }
    return true;
}

namespace {

// One glyph of the source before it is placed in the texture.
struct source_glyph {
    int32_t code = 0;
    int32_t advance = -1;  // -1: the width
    std::vector<std::string> rows;
};

struct source_kern {
    int32_t first = 0;
    int32_t second = 0;
    int32_t adjustment = 0;
    int line = 0;
};

bool parse_int(const std::string& token, int32_t* value)
{
    const char* end = token.data() + token.size();
    const auto [p, ec] = std::from_chars(token.data(), end, *value);
    return ec == std::errc() && p == end;
}

// A decimal code or one character in single quotes.
bool parse_code(const std::string& token, int32_t* code)
{
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        *code = static_cast<uint8_t>(token[1]);
        return true;
    }
    return parse_int(token, code) && *code >= 0 && *code <= 0xFFFF;
}

std::string at_line(int line, const std::string& message)
{
    return "line " + std::to_string(line) + ": " + message;
}

}  // namespace

bool vf3_parse_source(std::string_view text, vf3_source* out, std::string* error)
{
    *out = vf3_source{};
    std::vector<std::string> lines;
    {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string line(text.substr(start, end - start));
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // The end of the last line is the end of the text, not one
            // more empty line.
            if (end < text.size() || !line.empty()) {
                lines.push_back(line);
            }
            start = end + 1;
        }
    }
    int32_t cell_width = 0;
    int32_t cell_height = 0;
    int32_t line_height = -1;
    int32_t columns = 16;
    bool have_bitmap = false;
    std::vector<source_glyph> glyphs;
    std::vector<source_kern> kerns;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        std::istringstream in(lines[i]);
        std::vector<std::string> t;
        for (std::string token; in >> token;) {
            t.push_back(token);
        }
        if (t.empty() || t[0][0] == '#') {
            continue;
        }
        const std::string& key = t[0];
        int32_t a = 0;
        int32_t b = 0;
        auto ints = [&](size_t count) {
            return t.size() == count + 1 && parse_int(t[1], &a) && (count < 2 || parse_int(t[2], &b));
        };
        if (key == "font" && t.size() == 2) {
            out->name = t[1];
        } else if (key == "texture" && t.size() == 2) {
            out->font.streamed_bitmap_name = t[1];
        } else if (key == "bitmap" && t.size() == 2) {
            out->font.bitmap_name = t[1];
            have_bitmap = true;
        } else if (key == "cell" && ints(2) && a > 0 && b > 0 && a <= 256 && b <= 256) {
            cell_width = a;
            cell_height = b;
        } else if (key == "line_height" && ints(1) && a >= 0 && a <= 0xFFFF) {
            line_height = a;
        } else if (key == "columns" && ints(1) && a > 0 && a <= 256) {
            columns = a;
        } else if (key == "spacing" && ints(1)) {
            out->font.spacing = a;
        } else if (key == "out_of_range_advance" && ints(1)) {
            out->font.out_of_range_advance = a;
        } else if (key == "value" && ints(1)) {
            out->font.value = a;
        } else if (key == "origin" && ints(2) && a >= -32768 && a <= 32767 && b >= -32768 && b <= 32767) {
            out->font.origin_x = static_cast<int16_t>(a);
            out->font.origin_y = static_cast<int16_t>(b);
        } else if (key == "kern" && t.size() == 4) {
            source_kern k;
            k.line = number;
            if (!parse_code(t[1], &k.first) || !parse_code(t[2], &k.second) || !parse_int(t[3], &k.adjustment) ||
                k.adjustment < -32768 || k.adjustment > 32767) {
                return vf3_write_fail(error, at_line(number, "kern <code> <code> <adjustment> expected"));
            }
            kerns.push_back(k);
        } else if (key == "glyph" && (t.size() == 2 || (t.size() == 4 && t[2] == "advance"))) {
            if (cell_height == 0) {
                return vf3_write_fail(error, at_line(number, "glyph before cell"));
            }
            source_glyph g;
            if (!parse_code(t[1], &g.code) || (t.size() == 4 && !parse_int(t[3], &g.advance))) {
                return vf3_write_fail(error, at_line(number, "glyph <code> [advance <n>] expected"));
            }
            if (!glyphs.empty() && g.code != glyphs.back().code + 1) {
                return vf3_write_fail(error, at_line(number, "glyph codes must follow each other without gaps"));
            }
            for (int32_t r = 0; r < cell_height; ++r) {
                if (++i >= lines.size()) {
                    return vf3_write_fail(error, at_line(number, "glyph has fewer rows than the cell height"));
                }
                const std::string& row = lines[i];
                const bool pixels_only = row.find_first_not_of("#.") == std::string::npos;
                if (row.empty() || !pixels_only || static_cast<int32_t>(row.size()) > cell_width ||
                    (!g.rows.empty() && row.size() != g.rows[0].size())) {
                    return vf3_write_fail(error, at_line(static_cast<int>(i + 1),
                                                         "glyph row of '#' and '.' expected, as long as the others and "
                                                         "no wider than the cell"));
                }
                g.rows.push_back(row);
            }
            glyphs.push_back(std::move(g));
        } else {
            return vf3_write_fail(error, at_line(number, "cannot read \"" + lines[i] + "\""));
        }
    }
    if (out->name.empty() || out->font.streamed_bitmap_name.empty() || glyphs.empty()) {
        return vf3_write_fail(error, "a source needs font, texture, cell and at least one glyph");
    }
    if (!have_bitmap) {
        out->font.bitmap_name = out->font.streamed_bitmap_name;
    }
    const int32_t rows = (static_cast<int32_t>(glyphs.size()) + columns - 1) / columns;
    const int64_t texture_width = int64_t{std::min<int32_t>(columns, static_cast<int32_t>(glyphs.size()))} * cell_width;
    const int64_t texture_height = int64_t{rows} * cell_height;
    if (texture_width > 0xFFFF || texture_height > 0xFFFF) {
        return vf3_write_fail(error, "the glyph texture would be wider or taller than 65,535 pixels");
    }
    out->texture_width = static_cast<uint16_t>(texture_width);
    out->texture_height = static_cast<uint16_t>(texture_height);
    out->pixels.assign(static_cast<size_t>(texture_width * texture_height * 4), 0);
    out->font.first_code = glyphs[0].code;
    out->font.line_height = static_cast<uint16_t>(line_height >= 0 ? line_height : cell_height);
    out->font.cell_height = static_cast<uint16_t>(cell_height);
    for (size_t g = 0; g < glyphs.size(); ++g) {
        const source_glyph& s = glyphs[g];
        vf3_glyph_desc d;
        d.width = static_cast<int32_t>(s.rows[0].size());
        d.advance = s.advance >= 0 ? s.advance : d.width;
        d.x = static_cast<int32_t>(g % static_cast<size_t>(columns)) * cell_width;
        d.y = static_cast<int32_t>(g / static_cast<size_t>(columns)) * cell_height;
        for (int32_t r = 0; r < cell_height; ++r) {
            for (int32_t c = 0; c < d.width; ++c) {
                if (s.rows[r][c] == '#') {
                    const size_t at = (static_cast<size_t>(d.y + r) * texture_width + d.x + c) * 4;
                    std::memset(out->pixels.data() + at, 0xFF, 4);  // white, opaque
                }
            }
        }
        out->font.glyphs.push_back(d);
    }
    for (const source_kern& k : kerns) {
        const int64_t first = int64_t{k.first} - out->font.first_code;
        const int64_t second = int64_t{k.second} - out->font.first_code;
        const auto count = static_cast<int64_t>(glyphs.size());
        if (first < 0 || first >= count || second < 0 || second >= count) {
            return vf3_write_fail(error, at_line(k.line, "kern names a code outside the font"));
        }
        out->font.kerning.push_back(
            {static_cast<uint16_t>(first), static_cast<uint16_t>(second), static_cast<int16_t>(k.adjustment)});
    }
    return true;
}

bool vf3_build(const vf3_source& source, vf3_built* out, std::string* error)
{
    *out = vf3_built{};
    if (!vf3_write_memory(source.font, &out->font, error)) {
        return false;
    }
    const std::string& texture = source.font.streamed_bitmap_name;
    const size_t dot = texture.find_last_of('.');
    const std::string base = dot == std::string::npos ? texture : texture.substr(0, dot);
    out->font_file = source.name + ".vf3_pc";
    out->texture_cpu_file = base + ".cvbm_pc";
    out->texture_gpu_file = base + ".gvbm_pc";
    std::vector<peg_group_desc> groups(1);
    groups[0].name = texture;
    groups[0].frames.push_back({source.texture_width, source.texture_height, PEG_FORMAT_B8G8R8A8, 1, 0, source.pixels});
    peg_memory header = peg_memory_header(groups);
    out->texture = peg_write_memory(header.header(), false);
    return true;
}
