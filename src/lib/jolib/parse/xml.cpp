// The XML tokenizer, tree building and text finishing.
#include "lib/jolib/parse/xml.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/jolib/parse/xml_state.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

// A text chunk has the shape of an element: `name` points at a run of text
// inside the document, `next` links the element's next chunk. The head chunk
// keeps the list's tail in `child` so that appending stays constant-time
// when an element's text is cut by many children. Nearly every element has
// one run or none: its text then points straight at the run, and chunks are
// only made once a second run arrives.
using xml_chunk = xml_element;

// What an open element's `text` holds while the parse runs.
enum text_kind : uint8_t {
    TEXT_NONE = 0,
    TEXT_RUN = 1,     // the one run so far
    TEXT_CHUNKS = 2,  // the head of a chunk list, joined when the element closes
};

// State of the parse in progress; guarded by xml_state_lock().
struct parse_state {
    v_allocator* allocator = nullptr;
    xml_element* stack[XML_MAX_DEPTH] = {};
    // Last child appended to each open element on the stack: children only
    // ever go to the innermost open element, so this is exact and appending
    // stays constant-time however many siblings an element gets.
    xml_element* last_child[XML_MAX_DEPTH] = {};
    uint8_t text[XML_MAX_DEPTH] = {};  // text_kind of each open element
    uint32_t depth = 0;
};

parse_state s_state;
thread_local char t_error[XML_ERROR_SIZE];

inline bool is_blank(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// The terminated name equals the `length` bytes of `text`, ignoring case.
// One pass: every element is closed by name, so this runs once per element.
bool same_name(const char* name, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (name[i] != text[i] && (name[i] == '\0' || xml_fold(name[i]) != xml_fold(text[i]))) {
            return false;
        }
    }
    return name[length] == '\0';
}

// Bytes that end an open tag's name: blanks (and NUL), '/' and '>'.
struct name_stops {
    bool stop[256] = {};
    constexpr name_stops()
    {
        for (int c = 0; c <= 32; ++c) {
            stop[c] = true;
        }
        stop[static_cast<unsigned char>('/')] = true;
        stop[static_cast<unsigned char>('>')] = true;
    }
};
constexpr name_stops k_name_stops;

const char* allocator_name(const v_allocator* allocator)
{
    return allocator != nullptr ? allocator->name : "(none)";
}

__attribute__((format(printf, 1, 2))) void set_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(t_error, sizeof(t_error), format, args);
    va_end(args);
}

xml_element* new_record()
{
    v_allocator* const allocator = s_state.allocator;
    void* const memory = allocator != nullptr ? allocator->alloc(sizeof(xml_element), 8, __FILE__, __LINE__) : nullptr;
    if (memory == nullptr) {
        return nullptr;
    }
    xml_element* const element = static_cast<xml_element*>(memory);
    *element = xml_element{nullptr, nullptr, nullptr, nullptr};
    return element;
}

class tokenizer {
public:
    tokenizer(char* text, size_t length) : m_pos(text), m_end(text + length) {}

    // Runs over the whole text. False with `message` set on failure.
    bool run();

    xml_element* root = nullptr;
    int32_t line = 1;
    char message[XML_ERROR_SIZE] = {};
    // Some text holds a reference or a two-byte UTF-8 sequence.
    bool needs_decode = false;
    // Joining an element's chunks found no memory. Reported once the
    // document's structure has been checked, as the texts are finished
    // after that.
    bool join_failed = false;

private:
    __attribute__((format(printf, 2, 3))) bool fail(const char* format, ...);
    void skip_blanks();
    bool skip_past(const char* terminator, const char* failure);
    bool open_tag();
    bool close_tag();
    bool text_run();
    bool allocation_failed();
    void pop();

    char* m_pos;
    char* const m_end;
};

bool tokenizer::fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    return false;
}

bool tokenizer::allocation_failed()
{
    return fail("Mempool \"%s\" not large enough - unable to allocate!", allocator_name(s_state.allocator));
}

void tokenizer::skip_blanks()
{
    while (m_pos < m_end && is_blank(*m_pos)) {
        if (*m_pos == '\n') {
            ++line;
        }
        ++m_pos;
    }
}

// Moves past the next occurrence of `terminator`, counting lines.
bool tokenizer::skip_past(const char* terminator, const char* failure)
{
    const size_t n = std::strlen(terminator);
    while (m_pos < m_end) {
        if (static_cast<size_t>(m_end - m_pos) >= n && std::memcmp(m_pos, terminator, n) == 0) {
            m_pos += n;
            return true;
        }
        if (*m_pos == '\n') {
            ++line;
        }
        ++m_pos;
    }
    return fail("%s", failure);
}

bool tokenizer::open_tag()
{
    parse_state& st = s_state;
    skip_blanks();
    if (st.depth >= XML_MAX_DEPTH) {
        return fail("Parse stack overflow in XML module!");
    }
    xml_element* const element = new_record();
    if (element == nullptr) {
        return allocation_failed();
    }
    char* const name = m_pos;
    element->name = name;
    if (st.depth == 0) {
        // A later top-level element replaces the earlier one as the root.
        root = element;
    } else {
        xml_element*& last = st.last_child[st.depth - 1];
        if (last == nullptr) {
            st.stack[st.depth - 1]->child = element;
        } else {
            last->next = element;
        }
        last = element;
    }
    st.last_child[st.depth] = nullptr;
    st.text[st.depth] = TEXT_NONE;
    st.stack[st.depth++] = element;

    while (m_pos < m_end && !k_name_stops.stop[static_cast<unsigned char>(*m_pos)]) {
        ++m_pos;
    }
    // The tag's text from its name up to where it went wrong.
    const auto syntax_error = [&](const char* at) {
        const int shown = static_cast<int>(at - name < 255 ? at - name : 255);
        return fail("Syntax error in open tag '%.*s'", shown, name);
    };
    if (m_pos == m_end) {
        // The name cannot be terminated inside the text: the document ends
        // in the middle of the tag.
        return syntax_error(m_pos);
    }
    char* const name_end = m_pos;
    const char stop = *name_end;
    *name_end = '\0';
    char* p = m_pos + 1;
    if (stop == '>') {
        m_pos = p;
        return true;
    }
    if (stop == '/') {
        if (p < m_end && *p == '>') {
            pop();
            m_pos = p + 1;
            return true;
        }
        *name_end = stop;
        return syntax_error(p);
    }
    // A blank ended the name: blanks (line feeds count), then "/>", '>' or
    // an attribute list, whose bytes are skipped.
    if (stop == '\n') {
        ++line;
    }
    m_pos = p;
    skip_blanks();
    p = m_pos;
    while (p < m_end && static_cast<unsigned char>(*p) >= 32 && *p != '>' && *p != '/') {
        ++p;
    }
    if (p < m_end && *p == '>') {
        m_pos = p + 1;
        return true;
    }
    if (p + 1 < m_end && p[0] == '/' && p[1] == '>') {
        pop();
        m_pos = p + 2;
        return true;
    }
    *name_end = stop;
    return syntax_error(p);
}

bool tokenizer::close_tag()
{
    parse_state& st = s_state;
    skip_blanks();
    if (st.depth == 0) {
        return fail("Parse stack underflow in XML module!");
    }
    const xml_element* const open = st.stack[st.depth - 1];
    pop();
    const char* const name = m_pos;
    while (m_pos < m_end && !is_blank(*m_pos) && *m_pos != '>') {
        ++m_pos;
    }
    const size_t name_length = static_cast<size_t>(m_pos - name);
    skip_blanks();
    if (m_pos == m_end || *m_pos != '>') {
        const int shown = static_cast<int>(m_pos - name < 255 ? m_pos - name : 255);
        return fail("Syntax error in close tag '%.*s'", shown, name);
    }
    if (!same_name(open->name, name, name_length)) {
        const int shown = static_cast<int>(name_length < 255 ? name_length : 255);
        return fail("Malformed XML close tag ('%.*s') (doesn't match \"%s\")!", shown, name, open->name);
    }
    ++m_pos;
    return true;
}

bool tokenizer::text_run()
{
    parse_state& st = s_state;
    if (st.depth == 0) {
        return fail("Text outside of a tag!");
    }
    char* const start = m_pos;
    char* last = m_pos;
    bool special = false;
    while (m_pos < m_end && *m_pos != '<') {
        const char c = *m_pos;
        if (c == '\n') {
            ++line;
        } else if (!is_blank(c)) {
            last = m_pos;
            special |= c == '&' || (static_cast<unsigned char>(c) & 0xE0) == 0xC0;
        }
        ++m_pos;
    }
    needs_decode |= special;
    // Trailing blanks: the first one ends the run. Otherwise the run ends at
    // the '<', which the caller overwrites, or at the end of the text: the
    // element is then never closed, the parse fails, and the byte at the end
    // may not be ours to write.
    if (last + 1 < m_pos) {
        last[1] = '\0';
    }
    xml_element* const owner = st.stack[st.depth - 1];
    uint8_t& kind = st.text[st.depth - 1];
    if (kind == TEXT_NONE) {
        owner->text = start;
        kind = TEXT_RUN;
        return true;
    }
    xml_chunk* const chunk = new_record();
    if (chunk == nullptr) {
        return allocation_failed();
    }
    chunk->name = start;
    if (kind == TEXT_RUN) {
        xml_chunk* const first = new_record();
        if (first == nullptr) {
            return allocation_failed();
        }
        first->name = owner->text;
        first->next = chunk;
        first->child = chunk;
        owner->text = reinterpret_cast<char*>(first);
        kind = TEXT_CHUNKS;
        return true;
    }
    xml_chunk* const head = reinterpret_cast<xml_chunk*>(owner->text);
    head->child->next = chunk;
    head->child = chunk;
    return true;
}

// Closes the innermost element. Its runs are all terminated by now (the last
// one ended at the '<' of the close tag), so several of them are joined here
// into one string, the chunks' texts in order with nothing between them.
void tokenizer::pop()
{
    parse_state& st = s_state;
    const uint32_t d = --st.depth;
    if (st.text[d] != TEXT_CHUNKS) {
        return;
    }
    xml_element* const element = st.stack[d];
    const xml_chunk* const head = reinterpret_cast<const xml_chunk*>(element->text);
    size_t total = 0;
    for (const xml_chunk* c = head; c != nullptr; c = c->next) {
        total += std::strlen(c->name);
    }
    v_allocator* const allocator = st.allocator;
    char* const joined = static_cast<char*>(allocator->alloc(total + 1, 1, __FILE__, __LINE__));
    if (joined == nullptr) {
        join_failed = true;
        return;
    }
    char* out = joined;
    for (const xml_chunk* c = head; c != nullptr; c = c->next) {
        const size_t n = std::strlen(c->name);
        std::memcpy(out, c->name, n);
        out += n;
    }
    *out = '\0';
    element->text = joined;
    st.text[d] = TEXT_RUN;
}

bool tokenizer::run()
{
    while (m_pos < m_end) {
        const char c = *m_pos;
        if (is_blank(c)) {
            if (c == '\n') {
                ++line;
            }
            ++m_pos;
            continue;
        }
        if (c != '<') {
            if (!text_run()) {
                return false;
            }
            continue;
        }
        *m_pos++ = '\0';
        const size_t left = static_cast<size_t>(m_end - m_pos);
        bool ok;
        if (left >= 3 && std::memcmp(m_pos, "!--", 3) == 0) {
            m_pos += 3;
            ok = skip_past("-->", "Unterminated comment");
        } else if (left >= 1 && *m_pos == '?') {
            m_pos += 1;
            ok = skip_past("?>", "Unterminated meta");
        } else if (left >= 1 && *m_pos == '/') {
            m_pos += 1;
            ok = close_tag();
        } else {
            ok = open_tag();
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Replaces the text in place by its decoded form. False with the error text
// set on a bad reference or an unsupported UTF-8 pair.
bool decode_text(char* text)
{
    static const struct {
        const char* name;
        size_t length;
        char value;
    } named[] = {{"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}};
    // Most texts hold nothing to decode: find the first byte that may need
    // it before writing anything.
    char* w = text;
    while (*w != '\0' && *w != '&' && (static_cast<unsigned char>(*w) & 0xE0) != 0xC0) {
        ++w;
    }
    const char* r = w;
    if (*r == '\0') {
        return true;
    }
    while (*r != '\0') {
        const unsigned char c = static_cast<unsigned char>(*r);
        if (c == '&') {
            bool matched = false;
            for (const auto& entity : named) {
                if (std::strncmp(r + 1, entity.name, entity.length) == 0) {
                    *w++ = entity.value;
                    r += 1 + entity.length;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
            if (r[1] != '#') {
                set_error("Unrecognized xml character sequence. Text is '%s'", r + 1);
                return false;
            }
            const char* const digits = r + 2;
            const char* q = digits;
            // Saturates well above the range so that a long run of digits
            // cannot overflow and still reads as out of range.
            uint32_t value = 0;
            for (;; ++q) {
                if (*q == '\0') {
                    set_error("Invalid xml numbered character sequence (missing semicolon). Text is '%s'", digits);
                    return false;
                }
                if (*q == ';') {
                    break;
                }
                if (*q < '0' || *q > '9') {
                    set_error("Invalid xml numbered character sequence (non-number characters). Text is '%s'", digits);
                    return false;
                }
                value = value * 10 + static_cast<uint32_t>(*q - '0');
                if (value > 1000) {
                    value = 1000;
                }
            }
            if (q == digits) {
                set_error("Invalid xml numbered character sequence (non-number characters). Text is '%s'", digits);
                return false;
            }
            if (value > 255) {
                set_error("Invalid xml numbered character sequence (out of range). Text is '%s'", digits);
                return false;
            }
            *w++ = static_cast<char>(value);
            r = q + 1;
            continue;
        }
        const unsigned char c2 = static_cast<unsigned char>(r[1]);
        if ((c & 0xE0) == 0xC0 && (c2 & 0xC0) == 0x80) {
            const uint32_t code = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
            if (code > 255) {
                set_error("Unsupported UTF-8 2byte sequence: %x,%x", c, c2);
                return false;
            }
            *w++ = static_cast<char>(code);
            r += 2;
            continue;
        }
        *w++ = *r++;
    }
    *w = '\0';
    return true;
}

// Decodes the texts of the element, its children and its following
// siblings, depth-first. Siblings are walked in a loop (tables hold tens of
// thousands of entries side by side); only children recurse, which the parse
// has limited to XML_MAX_DEPTH levels.
bool decode_texts(xml_element* element)
{
    for (; element != nullptr; element = element->next) {
        if (element->text != nullptr && !decode_text(element->text)) {
            return false;
        }
        if (element->child != nullptr && !decode_texts(element->child)) {
            return false;
        }
    }
    return true;
}

// Restores the current allocator when a parse ends, on every path.
struct allocator_restore {
    explicit allocator_restore(v_allocator* saved) : previous(saved) {}
    ~allocator_restore() { s_state.allocator = previous; }
    v_allocator* previous;
};

}  // namespace

os_critical_section& xml_state_lock()
{
    static os_critical_section lock;
    return lock;
}

void xml_set_error_text(const char* text)
{
    std::snprintf(t_error, sizeof(t_error), "%s", text);
}

const char* xml_error_text()
{
    return t_error;
}

void xml_set_allocator(v_allocator* allocator)
{
    xml_lock_guard guard;
    s_state.allocator = allocator;
    s_state.depth = 0;
}

v_allocator* xml_get_allocator()
{
    xml_lock_guard guard;
    return s_state.allocator;
}

void xml_clear_state()
{
    xml_lock_guard guard;
    s_state.depth = 0;
}

namespace {

xml_element* parse_buffer_locked(char* text, size_t length, v_allocator* allocator, const char* path)
{
    parse_state& st = s_state;
    const allocator_restore restore(st.allocator);
    if (allocator != nullptr) {
        st.allocator = allocator;
    }
    st.depth = 0;

    // The tokenizer takes the NULs it writes for terminators; one in the
    // document itself would silently cut a name or a text short.
    const void* const nul = length != 0 ? std::memchr(text, '\0', length) : nullptr;
    tokenizer tok(text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length);
    bool ok = tok.run();
    if (ok && nul != nullptr) {
        ok = false;
        std::snprintf(tok.message, sizeof(tok.message), "NUL byte inside the XML text!");
    }
    if (!ok) {
        if (path != nullptr) {
            set_error("%s (line %d): %s", path, tok.line, tok.message);
        } else {
            set_error("(line %d): %s", tok.line, tok.message);
        }
        return nullptr;
    }
    if (tok.root == nullptr) {
        set_error("No data in XML file!");
        return nullptr;
    }
    if (st.depth != 0) {
        set_error("Unclosed tag in XML file! (%s)", path != nullptr ? path : "");
        return nullptr;
    }
    if (tok.join_failed) {
        set_error("Error extending mempool memory in %s", allocator_name(st.allocator));
        return nullptr;
    }
    // Texts without references or two-byte sequences read as they stand.
    if (tok.needs_decode && !decode_texts(tok.root)) {
        return nullptr;
    }
    return tok.root;
}

}  // namespace

xml_element* xml_parse_buffer(char* text, size_t length, v_allocator* allocator, const char* path)
{
    xml_lock_guard guard;
    xml_element* const root = parse_buffer_locked(text, length, allocator, path);
    if (root == nullptr) {
        content_refuse(path != nullptr ? path : "XML text", "%s", xml_error_text());
    }
    return root;
}

xml_element* xml_parse_string(char* text, v_allocator* allocator, const char* path)
{
    return xml_parse_buffer(text, text != nullptr ? std::strlen(text) : 0, allocator, path);
}

xml_element* xml_find_child(const xml_element* element, const char* name)
{
    if (element == nullptr) {
        return nullptr;
    }
    for (xml_element* c = element->child; c != nullptr; c = c->next) {
        if (xml_same_text(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

xml_element* xml_find_next_sibling(const xml_element* parent, const xml_element* child, const char* name)
{
    if (parent == nullptr || child == nullptr) {
        return nullptr;
    }
    for (xml_element* c = child->next; c != nullptr; c = c->next) {
        if (xml_same_text(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

xml_element* xml_find_nth_child(const xml_element* element, const char* name, int32_t n)
{
    if (n < 0) {
        return nullptr;
    }
    for (xml_element* c = xml_find_child(element, name); c != nullptr; c = xml_find_next_sibling(element, c, name)) {
        if (n-- == 0) {
            return c;
        }
    }
    return nullptr;
}

int32_t xml_count_children(const xml_element* element, const char* name)
{
    int32_t count = 0;
    for (const xml_element* c = xml_find_child(element, name); c != nullptr;
         c = xml_find_next_sibling(element, c, name)) {
        ++count;
    }
    return count;
}

const char* xml_get_text_default(const xml_element* element, const char* default_text)
{
    return element != nullptr && element->text != nullptr ? element->text : default_text;
}

bool xml_get_bool_default(const xml_element* element, bool default_value)
{
    const char* const text = xml_get_text_default(element, nullptr);
    if (text == nullptr) {
        return default_value;
    }
    return xml_same_text(text, "yes") || xml_same_text(text, "true") || std::strcmp(text, "1") == 0;
}

int32_t xml_parse_c_int(const char* text)
{
    // The 32-bit signed conversion of the C library: strtol is 64-bit here,
    // so out-of-range values are clamped as a 32-bit long would be.
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 0);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t xml_get_int_default(const xml_element* element, int32_t default_value)
{
    const char* const text = xml_get_text_default(element, nullptr);
    return text != nullptr ? xml_parse_c_int(text) : default_value;
}

uint32_t xml_get_uint_default(const xml_element* element, uint32_t default_value)
{
    const char* const text = xml_get_text_default(element, nullptr);
    if (text == nullptr || *text < '0' || *text > '9') {
        return default_value;
    }
    uint64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(value);
}

float xml_get_float_default(const xml_element* element, float default_value)
{
    const char* const text = xml_get_text_default(element, nullptr);
    return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : default_value;
}
