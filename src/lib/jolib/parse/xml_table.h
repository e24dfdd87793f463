// Tables (.xtbl): XML documents whose root holds one element "Table", under
// which the entries stand as child elements with typed fields. A table is
// opened (from a file or from text in memory), walked by name, read through
// the typed accessors below, and given back with xml_table_release in one
// step. Only one table is pending at a time: every open is paired with a
// release before the next open.
//
// Threads: one thread at a time (the module's four values are not locked).
// File loads are serialised by the XML reader.
//
// Number syntax of the accessors (not the C library's):
// - integers: an optional '-' (signed readers only), then "0x"/"0X" and
//   hexadecimal digits, or decimal digits, up to the first other character;
//   a text that does not start with a digit reads 0; arithmetic wraps
//   modulo 2^32 and narrow types keep the low bits.
// - floats: an optional '-'; "0x" reads 0.0; the integer part as above
//   (unless the text starts with '.'); when the text holds a '.', the digits
//   after it are the fraction and an 'e'/'E' with a signed exponent may
//   follow them; without a '.', the integer part alone (1e3 reads 1.0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/parse/xml.h"
#include "lib/jolib/util/math/math_types.h"

class v_allocator;
class virtual_pool_manager;

// Size of the temporary pool a table is read into when no allocator is given.
constexpr uint64_t XML_TABLE_POOL_SIZE = 9437184;
// Field texts are copied through a buffer of this size (1,023 characters count).
constexpr uint32_t XML_TABLE_TEXT_SIZE = 1024;

// ---- opening and closing ----

// The "Table" element of the file, or null. The memory is chosen in order:
// the given allocator, the default allocator, a temporary pool of the pool
// manager. On failure the message goes to the console output line and the
// memory is given back; a document without "Table" returns null with the
// memory still pending until xml_table_release.
xml_element* xml_table_parse(const char* path, v_allocator* allocator);
// The same over text in memory, parsed in place (the text is rewritten and
// must outlive the table). Length 0 returns null and changes nothing.
xml_element* xml_table_parse_from_memory(char* text, size_t length, v_allocator* allocator);
// Gives back all memory of the pending table (the argument is not used);
// nothing happens when none is pending.
void xml_table_release(xml_element* table);
void xml_table_set_pool_manager(virtual_pool_manager* manager);
void xml_table_set_default_allocator(v_allocator* allocator);

// ---- walking (names compare without regard to case; null yields null or 0) ----

xml_element* xml_table_find_element(const xml_element* element, const char* name);
xml_element* xml_table_find_next_element(const xml_element* parent, const xml_element* current, const char* name);
int32_t xml_table_count_elements(const xml_element* element, const char* name);

// ---- typed accessors ----
// get: false with the destination untouched when the element is null, the
// field is missing or has no text. read: the type's default when missing.
// A null field name reads the element itself (not for colors and vectors).

bool xml_table_get_bool(bool* dest, const xml_element* element, const char* field);  // "true"/"yes"
void xml_table_read_bool(bool* dest, const xml_element* element, const char* field);
bool xml_table_get_int(int32_t* dest, const xml_element* element, const char* field);
void xml_table_read_int(int32_t* dest, const xml_element* element, const char* field);
bool xml_table_get_int16(int16_t* dest, const xml_element* element, const char* field);
void xml_table_read_int16(int16_t* dest, const xml_element* element, const char* field);
bool xml_table_get_int8(int8_t* dest, const xml_element* element, const char* field);
void xml_table_read_int8(int8_t* dest, const xml_element* element, const char* field);
bool xml_table_get_uint(uint32_t* dest, const xml_element* element, const char* field);
void xml_table_read_uint(uint32_t* dest, const xml_element* element, const char* field);
bool xml_table_get_uint16(uint16_t* dest, const xml_element* element, const char* field);
void xml_table_read_uint16(uint16_t* dest, const xml_element* element, const char* field);
bool xml_table_get_uint8(uint8_t* dest, const xml_element* element, const char* field);
void xml_table_read_uint8(uint8_t* dest, const xml_element* element, const char* field);
bool xml_table_get_float(float* dest, const xml_element* element, const char* field);
void xml_table_read_float(float* dest, const xml_element* element, const char* field);
// The float in all four lanes.
void xml_table_read_float_splat(vector4* dest, const xml_element* element, const char* field);

// At most length - 1 characters, always terminated. The read form leaves the
// buffer untouched when the field is missing.
bool xml_table_get_string(char* dest, size_t length, const xml_element* element, const char* field);
void xml_table_read_string(char* dest, size_t length, const xml_element* element, const char* field);
// A copy (cut to 255 characters) from `allocator`. get: null when missing;
// read: an allocated empty string when missing (null only when the
// allocator refuses).
char* xml_table_get_string_alloc(v_allocator* allocator, const xml_element* element, const char* field);
char* xml_table_read_string_alloc(v_allocator* allocator, const xml_element* element, const char* field);
// The field's text itself, no copy; null when missing.
const char* xml_table_get_text(const xml_element* element, const char* field);

// File fields keep their name in a "Filename" child of the field.
bool xml_table_get_filename(char* dest, size_t length, const xml_element* element, const char* field);
void xml_table_read_filename(char* dest, size_t length, const xml_element* element, const char* field);
const char* xml_table_get_filename_text(const xml_element* element, const char* field);
const char* xml_table_read_filename_text(const xml_element* element, const char* field);

// Colors: children R, G, B each divided by 255 (not clamped). Vectors:
// children X, Y, Z. A missing first component reads 0, a missing later one
// repeats the one before it.
bool xml_table_get_color(vector3* dest, const xml_element* element, const char* field);
void xml_table_read_color(vector3* dest, const xml_element* element, const char* field);
bool xml_table_get_vector(vector3* dest, const xml_element* element, const char* field);
void xml_table_read_vector(vector3* dest, const xml_element* element, const char* field);
// As xml_table_read_vector, but the zero vector when the field is missing.
void xml_table_read_vector_default(vector3* dest, const xml_element* element, const char* field);

// ---- further readers ----

// The component readers behind the color and vector accessors, on an
// element the caller found.
void xml_element_to_color(vector3* dest, const xml_element* element);
void xml_element_to_vector(vector3* dest, const xml_element* element);
// The element's own text as a float (0.0 without text).
float xml_element_to_float(const xml_element* element);

// Bit i (modulo 32) for every "Flag" child whose text equals names[i]
// (case ignored; names end at `count` or the first null).
uint32_t xml_table_read_flags(const char* const* names, int32_t count, const xml_element* element);
bool xml_table_has_flag(const xml_element* element, const char* text);
// Index of the element's own text in names, -1 when null, textless or unknown.
int32_t xml_table_lookup_enum(const char* const* names, int32_t count, const xml_element* element);

// Converts the text between the quotes of a quoted "Element" into the slot.
using xml_table_int_conversion = void (*)(const char* text, int32_t* slot, int32_t index);

// The "Element" children in order into consecutive slots; the number of
// slots filled, at most capacity. An element without text fills 0 (0.0,
// empty string). A quoted integer text goes to the conversion; without one
// the slot is filled with 0.
int32_t xml_table_read_float_array(float* dest, int32_t capacity, const xml_element* element);
int32_t xml_table_read_int_array(int32_t* dest, int32_t capacity, xml_table_int_conversion conversion,
                                 const xml_element* element);
// Children named `child_name` (null: "Element"), each cut to slot_size - 1.
int32_t xml_table_read_string_array(char* dest, size_t slot_size, int32_t capacity, const xml_element* element,
                                    const char* child_name);
