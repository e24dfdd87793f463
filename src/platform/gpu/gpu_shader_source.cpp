#include "platform/gpu/gpu_shader_source.h"

#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"

namespace gpu {

namespace {

bool is_ident(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Source with comments and preprocessor lines blanked, so that statements can
// be split on ';' and braces counted.
std::string strip(std::string_view src)
{
    std::string out(src);
    size_t i = 0;
    bool line_start = true;
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0 || (line_start && out[i] == '#')) {
            while (i < out.size() && out[i] != '\n') {
                out[i++] = ' ';
            }
        } else if (out.compare(i, 2, "/*") == 0) {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i) {
                if (out[i] != '\n') {
                    out[i] = ' ';
                }
            }
        } else {
            if (out[i] == '\n') {
                line_start = true;
            } else if (out[i] != ' ' && out[i] != '\t') {
                line_start = false;
            }
            ++i;
        }
    }
    return out;
}

std::vector<std::string> tokens(std::string_view stmt)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < stmt.size()) {
        if (is_ident(stmt[i])) {
            const size_t start = i;
            while (i < stmt.size() && is_ident(stmt[i])) {
                ++i;
            }
            out.emplace_back(stmt.substr(start, i - start));
        } else if (stmt[i] == '(') {
            // Skips a layout(...) qualifier as one token.
            int depth = 0;
            do {
                depth += stmt[i] == '(' ? 1 : stmt[i] == ')' ? -1 : 0;
                ++i;
            } while (i < stmt.size() && depth > 0);
            out.emplace_back("()");
        } else if (stmt[i] == '[') {
            while (i < stmt.size() && stmt[i] != ']') {
                ++i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

bool glsl_blob_source(const void* bytes, size_t size, std::string_view* source, uint32_t stage)
{
    if (bytes == nullptr || size < 4 || std::memcmp(bytes, "GLSL", 4) != 0) {
        return false;
    }
    const auto* p = static_cast<const char*>(bytes);
    size_t at = 4;
    // Source text never starts with a byte below 5, so a word of 1..4 there
    // is the stage.
    if (size >= 8) {
        uint32_t word = 0;
        std::memcpy(&word, p + 4, 4);
        if (word >= shader_stage_vertex && word <= shader_stage_compute) {
            if (stage != shader_stage_any && word != stage) {
                return false;
            }
            at = 8;
        }
    }
    std::string_view text(p + at, size - at);
    const size_t nul = text.find('\0');
    *source = nul == std::string_view::npos ? text : text.substr(0, nul);
    return true;
}

std::vector<std::string> glsl_vertex_inputs(std::string_view source)
{
    const std::string text = strip(source);
    std::vector<std::string> names;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
            start = i + 1;
        } else if (c == '}') {
            --depth;
            start = i + 1;
        } else if (c == ';') {
            if (depth == 0) {
                const std::vector<std::string> t = tokens(std::string_view(text).substr(start, i - start));
                // [layout ()] [interpolation...] in <type> <name>
                size_t k = 0;
                while (k < t.size() && t[k] != "in") {
                    ++k;
                }
                if (k + 3 == t.size()) {
                    names.push_back(t[k + 2]);
                }
            }
            start = i + 1;
        }
    }
    return names;
}

void log_missing_input(const std::string& input)
{
    debug_error(false, "gpu", "Input layout refused: the vertex shader reads %s, which no element of the layout names",
                input.c_str());
}

}  // namespace gpu
