// The engine's XML reader: a small in-place parser for the engine's own
// dialect (elements, text, comments and declarations; attributes are skipped;
// the five named entities and decimal "&#N;" references; text is reduced to
// single bytes). Names and texts in the tree point into the document, which
// the parser rewrites, so the text must live as long as the tree. Elements,
// text chunks and joined texts come from one allocator that the caller gives
// back as a whole; nothing is freed one by one.
//
// Threads: the parse state (open elements and the last child of each) and
// the current allocator are guarded by one re-entrant lock, so parses from
// different threads never overlap. The error text is kept per thread: it is
// the message of the last failure of the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

class v_allocator;

// Deepest nesting of open elements a document may have.
constexpr uint32_t XML_MAX_DEPTH = 64;
// Size of the error text (511 characters and the terminator).
constexpr uint32_t XML_ERROR_SIZE = 512;

/// One element of a parsed document.
struct xml_element {
    char* name;          // inside the document text
    xml_element* next;   // next sibling, null at the end
    xml_element* child;  // first child, null when none
    char* text;          // joined and decoded text, null when the element holds none
};

// Reads the file through the file layer's search paths into the allocator
// (null: the current one) and parses it. Root element, or null with the
// error text set. The file text and the tree live in the allocator.
xml_element* xml_load_file(const char* path, v_allocator* allocator);

// Parses `length` bytes of `text` in place (the text is rewritten). The text
// may or may not be followed by a NUL; nothing at or past `length` is read
// or written. A NUL byte inside the text is an error. `path` only names the
// document in messages (may be null). Root element or null.
xml_element* xml_parse_buffer(char* text, size_t length, v_allocator* allocator, const char* path);
// xml_parse_buffer over a NUL-terminated text.
xml_element* xml_parse_string(char* text, v_allocator* allocator, const char* path);

// Makes the allocator current (used when a parse is given none) and clears
// the parse state.
void xml_set_allocator(v_allocator* allocator);
v_allocator* xml_get_allocator();
// Clears the parse state: open elements and their last children (every
// parse does this when it starts).
void xml_clear_state();

// The message of the calling thread's last failure ("" before any).
const char* xml_error_text();

// Walking. Names compare without regard to case.
xml_element* xml_find_child(const xml_element* element, const char* name);
// Next sibling after `child` with that name; null when either is null.
xml_element* xml_find_next_sibling(const xml_element* parent, const xml_element* child, const char* name);
// The n-th (from 0) child with that name, or null.
xml_element* xml_find_nth_child(const xml_element* element, const char* name, int32_t n);
int32_t xml_count_children(const xml_element* element, const char* name);

// Values of an element's own text; the default when the element or its text
// is missing.
const char* xml_get_text_default(const xml_element* element, const char* default_text);
// True for "yes", "true" and "1" (any case), false for any other text.
bool xml_get_bool_default(const xml_element* element, bool default_value);
// Base from the prefix: "0x" hexadecimal, a leading "0" octal, else decimal.
// Values outside 32 bits saturate.
int32_t xml_get_int_default(const xml_element* element, int32_t default_value);
// Unsigned decimal; the default also when the text does not begin with a
// digit. Values above 32 bits saturate.
uint32_t xml_get_uint_default(const xml_element* element, uint32_t default_value);
float xml_get_float_default(const xml_element* element, float default_value);
