// The text token parser: a plain-text data file (not XML) is read whole into
// memory and a cursor walks it, skipping blanks and comments ("//" to the end
// of the line, "/* ... */"), matching expected words and cutting out the rest
// of a line. Also typed readers for XML elements whose children are named
// after their type ("flt", "int", "str", "vec").
//
// A state's buffer comes from the core library's default pool
// (jolib_set_default_pool); closing sets that pool back to the mark taken at
// the open, so states are closed in the reverse order of opening and nothing
// else allocated from the pool in between survives the close.
#pragma once

#include <cstddef>
#include <cstdint>

struct xml_element;

constexpr uint32_t PARSE_PATH_SIZE = 132;  // 131 characters and the terminator

/// One file being read. One thread at a time.
struct parse_state {
    char* buffer;
    char* cursor;
    char path[PARSE_PATH_SIZE];
    int32_t line;         // 1 after a successful open
    uint64_t length;      // bytes of text (the terminator not counted)
    uint8_t owns_buffer;  // the buffer is released to `mark` on close
    uint64_t mark;
};

// Clears buffer, cursor, path and the owns flag.
void parse_init(parse_state* state);
// Reads the whole file into a terminated buffer from the default pool and
// puts the cursor at its start, line 1. 0, or -1 when the file cannot be
// opened or read whole or the pool has no room (no buffer is held then).
int32_t parse_open_file(parse_state* state, const char* path);
// Gives the buffer back (when the state owns it) and forgets it.
void parse_close(parse_state* state);

// Moves the cursor over blanks, bytes of 128 and above, and comments,
// counting line feeds. Returns the cursor.
char* parse_skip_space(parse_state* state);
// Skips blanks; true and past the word when the text at the cursor begins
// with it (case ignored); false at the end of the text or when it does not.
bool parse_require(parse_state* state, const char* word);
// Skips blanks and one more character, then copies the characters up to a
// line feed, a carriage return, the terminator or the end of the text into
// the buffer (at most size - 1, always terminated; the rest of the line is
// passed over). The cursor ends past the stopping character. Returns the
// number of characters copied.
int32_t parse_read_line(parse_state* state, char* buffer, size_t size, char terminator);

// ---- typed XML values ----
// A missing child gives the default (and true); a child without text gives
// false (numbers: the default; strings: an empty buffer).

// The element's own text through the C library's atof; false without text.
bool xml_element_text_to_float(const xml_element* element, float* out);
bool xml_get_flt(const xml_element* element, const char* child, float* out, float default_value);
// Base from the prefix ("0x" hexadecimal, leading "0" octal); values outside
// 32 bits are clamped.
bool xml_get_int(const xml_element* element, const char* child, int32_t* out, int32_t default_value);
// At most length - 1 characters, always terminated.
bool xml_get_str(const xml_element* element, const char* child, char* out, size_t length, const char* default_text);
// The text split at blanks, tabs, carriage returns and line feeds into four
// numbers (missing ones read 0); false without text.
bool xml_element_text_to_vec4(const xml_element* element, float* out);
bool xml_get_vec(const xml_element* element, const char* child, float* out, const float* default_value);
