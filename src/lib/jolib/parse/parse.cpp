// The text token parser's cursor and the typed XML value readers.
#include "lib/jolib/parse/parse.h"

#include <cstdlib>
#include <cstring>

#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_state.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

// The text ends at its length or at the first NUL.
inline bool at_end(const parse_state* state, const char* p)
{
    return p >= state->buffer + state->length || *p == '\0';
}

}  // namespace

void parse_init(parse_state* state)
{
    state->buffer = nullptr;
    state->cursor = nullptr;
    state->path[0] = '\0';
    state->line = 0;
    state->length = 0;
    state->owns_buffer = 0;
    state->mark = 0;
}

char* parse_skip_space(parse_state* state)
{
    char* p = state->cursor;
    if (p == nullptr) {
        return nullptr;
    }
    while (!at_end(state, p)) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            ++state->line;
            ++p;
        } else if (c <= 32 || c >= 128) {
            ++p;
        } else if (c == '/' && p[1] == '/') {
            // The line end is left for the next turn, which counts it.
            while (!at_end(state, p) && *p != '\n' && *p != '\r') {
                ++p;
            }
        } else if (c == '/' && p[1] == '*') {
            p += 2;
            while (!at_end(state, p) && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n' || *p == '\r') {
                    ++state->line;
                }
                ++p;
            }
            if (!at_end(state, p)) {
                p += 2;
            }
        } else {
            break;
        }
    }
    state->cursor = p;
    return p;
}

bool parse_require(parse_state* state, const char* word)
{
    char* const p = parse_skip_space(state);
    if (p == nullptr || at_end(state, p)) {
        return false;
    }
    const size_t n = std::strlen(word);
    const size_t left = static_cast<size_t>(state->buffer + state->length - p);
    if (n > left || !xml_same_prefix(p, word, n)) {
        return false;
    }
    state->cursor = p + n;
    return true;
}

int32_t parse_read_line(parse_state* state, char* buffer, size_t size, char terminator)
{
    char* p = parse_skip_space(state);
    if (p == nullptr) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    if (!at_end(state, p)) {
        ++p;
    }
    int32_t copied = 0;
    while (!at_end(state, p) && *p != '\n' && *p != '\r' && *p != terminator) {
        // A line longer than the buffer is passed over to its end.
        if (static_cast<size_t>(copied) + 1 < size) {
            buffer[copied++] = *p;
        }
        ++p;
    }
    if (size > 0) {
        buffer[copied] = '\0';
    }
    if (!at_end(state, p)) {
        if (*p == '\n') {
            ++state->line;
        }
        ++p;
    }
    state->cursor = p;
    return copied;
}

// ---- typed XML values ----

namespace {

// The named child (the default name when none is given).
const xml_element* typed_child(const xml_element* element, const char* child, const char* default_name)
{
    return xml_find_child(element, child != nullptr ? child : default_name);
}

}  // namespace

bool xml_element_text_to_float(const xml_element* element, float* out)
{
    if (element == nullptr || element->text == nullptr) {
        return false;
    }
    *out = static_cast<float>(std::atof(element->text));
    return true;
}

bool xml_get_flt(const xml_element* element, const char* child, float* out, float default_value)
{
    const xml_element* const found = typed_child(element, child, "flt");
    if (found == nullptr) {
        *out = default_value;
        return true;
    }
    if (!xml_element_text_to_float(found, out)) {
        *out = default_value;
        return false;
    }
    return true;
}

bool xml_get_int(const xml_element* element, const char* child, int32_t* out, int32_t default_value)
{
    const xml_element* const found = typed_child(element, child, "int");
    if (found == nullptr) {
        *out = default_value;
        return true;
    }
    if (found->text == nullptr) {
        *out = default_value;
        return false;
    }
    *out = xml_parse_c_int(found->text);
    return true;
}

bool xml_get_str(const xml_element* element, const char* child, char* out, size_t length, const char* default_text)
{
    const xml_element* const found = typed_child(element, child, "str");
    if (found == nullptr) {
        safe_strncpy(out, default_text, length);
        return true;
    }
    if (found->text == nullptr) {
        safe_strncpy(out, "", length);
        return false;
    }
    safe_strncpy(out, found->text, length);
    return true;
}

bool xml_element_text_to_vec4(const xml_element* element, float* out)
{
    if (element == nullptr || element->text == nullptr) {
        return false;
    }
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* p = element->text;
    for (int i = 0; i < 4; ++i) {
        while (*p != '\0' && separator(*p)) {
            ++p;
        }
        out[i] = *p != '\0' ? static_cast<float>(std::atof(p)) : 0.0f;
        while (*p != '\0' && !separator(*p)) {
            ++p;
        }
    }
    return true;
}

bool xml_get_vec(const xml_element* element, const char* child, float* out, const float* default_value)
{
    const xml_element* const found = typed_child(element, child, "vec");
    if (found == nullptr || found->text == nullptr) {
        std::memcpy(out, default_value, 4 * sizeof(float));
        return found == nullptr;
    }
    return xml_element_text_to_vec4(found, out);
}
