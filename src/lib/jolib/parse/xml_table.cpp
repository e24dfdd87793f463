// The table API: memory for one pending table, walking and typed accessors.
#include "lib/jolib/parse/xml_table.h"

#include <cmath>
#include <cstring>

#include "lib/jolib/parse/xml_state.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/strings/string_util.h"

namespace {

// The release point of a temporary pool: it is given back whole.
constexpr uint64_t RELEASE_NONE = 0xFFFFFFFFu;

virtual_pool_manager* s_pool_manager = nullptr;
v_allocator* s_default_allocator = nullptr;
v_allocator* s_table_allocator = nullptr;
uint64_t s_release_point = RELEASE_NONE;

// Chooses the memory of a new table: the caller's allocator, else (for file
// tables) the default one, each with a mark to go back to; else a temporary
// pool. Null when none of them is there: the parse then runs in the XML
// reader's current allocator, which the table does not give back.
v_allocator* choose_memory(v_allocator* allocator, bool use_default, const char* pool_name)
{
    if (allocator == nullptr && use_default) {
        allocator = s_default_allocator;
    }
    if (allocator != nullptr) {
        s_table_allocator = allocator;
        s_release_point = allocator->set_mark();
        return allocator;
    }
    s_release_point = RELEASE_NONE;
    s_table_allocator = nullptr;
    if (s_pool_manager == nullptr) {
        return nullptr;
    }
    virtual_mempool* const pool = s_pool_manager->pool_manager_get_pool(pool_name, XML_TABLE_POOL_SIZE);
    if (pool == nullptr) {
        return nullptr;
    }
    if (!pool->is_ready()) {
        // Larger than the manager can give: the pool has no block.
        s_pool_manager->pool_manager_release_pool(pool);
        return nullptr;
    }
    s_table_allocator = pool;
    return pool;
}

// ---- number syntax ----

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

inline int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Unsigned magnitude at `text`; `end` receives the first character not read.
uint32_t read_magnitude(const char* text, const char** end)
{
    uint32_t value = 0;
    if (!is_digit(*text)) {
        *end = text;
        return 0;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* p = text + 2;
        for (int h = hex_value(*p); h >= 0; h = hex_value(*++p)) {
            value = value * 16u + static_cast<uint32_t>(h);
        }
        *end = p;
        return value;
    }
    const char* p = text;
    for (; is_digit(*p); ++p) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    *end = p;
    return value;
}

int32_t text_to_int(const char* text)
{
    const bool negative = *text == '-';
    const char* end;
    const uint32_t magnitude = read_magnitude(text + (negative ? 1 : 0), &end);
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

uint32_t text_to_uint(const char* text)
{
    const char* end;
    return read_magnitude(text, &end);
}

float text_to_float(const char* text)
{
    const bool negative = *text == '-';
    const char* p = text + (negative ? 1 : 0);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        return 0.0f;
    }
    float value = 0.0f;
    if (*p != '.') {
        const char* end;
        value = static_cast<float>(read_magnitude(p, &end));
    }
    const char* const dot = std::strchr(p, '.');
    if (dot != nullptr) {
        float weight = 0.1f;
        float fraction = 0.0f;
        const char* q = dot + 1;
        for (; is_digit(*q); ++q) {
            fraction += weight * static_cast<float>(*q - '0');
            weight *= 0.1f;
        }
        value += fraction;
        if (*q == 'e' || *q == 'E') {
            // The exponent is bounded: far beyond the range of a float
            // either way, and no int overflow on a long run of digits.
            const bool exp_negative = q[1] == '-';
            const char* e = q + 1 + ((q[1] == '-' || q[1] == '+') ? 1 : 0);
            int32_t exponent = 0;
            for (; is_digit(*e); ++e) {
                exponent = exponent * 10 + (*e - '0');
                if (exponent > 100) {
                    exponent = 100;
                }
            }
            value =
                static_cast<float>(static_cast<double>(value) * std::pow(10.0, exp_negative ? -exponent : exponent));
        }
    }
    return negative ? -value : value;
}

// The text of the field (the element itself for a null name), or null.
const char* field_text(const xml_element* element, const char* field)
{
    if (element == nullptr) {
        return nullptr;
    }
    const xml_element* const target = field != nullptr ? xml_find_child(element, field) : element;
    return target != nullptr ? target->text : nullptr;
}

// Copies the field's text into `buffer` (XML_TABLE_TEXT_SIZE bytes): only the
// first 1,023 characters count. False when the field or its text is missing.
bool copy_field(char* buffer, const xml_element* element, const char* field)
{
    const char* const text = field_text(element, field);
    if (text == nullptr) {
        return false;
    }
    safe_strncpy(buffer, text, XML_TABLE_TEXT_SIZE);
    return true;
}

template <class T, class F>
bool get_value(T* dest, const xml_element* element, const char* field, F convert)
{
    char buffer[XML_TABLE_TEXT_SIZE];
    if (!copy_field(buffer, element, field)) {
        return false;
    }
    *dest = convert(buffer);
    return true;
}

bool text_to_bool(const char* text)
{
    return xml_same_text(text, "true") || xml_same_text(text, "yes");
}

// R, G, B (or X, Y, Z) through one buffer: a missing component leaves the
// buffer as the one before it left it.
void read_components(vector3* dest, const xml_element* element, const char* const names[3], float scale)
{
    char buffer[XML_TABLE_TEXT_SIZE] = {};
    float values[3];
    for (int i = 0; i < 3; ++i) {
        copy_field(buffer, element, names[i]);
        values[i] = text_to_float(buffer) * scale;
    }
    *dest = vector3{values[0], values[1], values[2]};
}

const char* const k_color_names[3] = {"R", "G", "B"};
const char* const k_vector_names[3] = {"X", "Y", "Z"};

int32_t name_index(const char* const* names, int32_t count, const char* text)
{
    if (names == nullptr || text == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < count && names[i] != nullptr; ++i) {
        if (xml_same_text(names[i], text)) {
            return i;
        }
    }
    return -1;
}

// The document's table element; a document without one is refused.
xml_element* table_of(const xml_element* root, const char* source)
{
    xml_element* const table = xml_find_child(root, "Table");
    if (table == nullptr) {
        content_refuse(source, "no Table element");
    }
    return table;
}

}  // namespace

// ---- opening and closing ----

xml_element* xml_table_parse(const char* path, v_allocator* allocator)
{
    char pool_name[256];
    safe_sprintf(pool_name, sizeof(pool_name), "xml_table_parse %s", path);
    v_allocator* const memory = choose_memory(allocator, true, pool_name);
    const xml_element* const root = xml_load_file(path, memory);
    if (root == nullptr) {
        console_print("The table file \"%s\" is missing or invalid - parser error: %s.\n", path, xml_error_text());
        xml_table_release(nullptr);
        return nullptr;
    }
    return table_of(root, path);
}

xml_element* xml_table_parse_from_memory(char* text, size_t length, v_allocator* allocator)
{
    if (length == 0) {
        content_refuse("table text", "empty");
        return nullptr;
    }
    v_allocator* const memory = choose_memory(allocator, false, "xml_table_parse_from_memory");
    const xml_element* const root = xml_parse_buffer(text, length, memory, nullptr);
    if (root == nullptr) {
        console_print("The table file is missing or invalid - parsing error: %s.\n", xml_error_text());
        xml_table_release(nullptr);
        return nullptr;
    }
    return table_of(root, "table text");
}

void xml_table_release(xml_element*)
{
    if (s_release_point == RELEASE_NONE) {
        if (s_table_allocator != nullptr && s_pool_manager != nullptr) {
            s_pool_manager->pool_manager_release_pool(static_cast<virtual_mempool*>(s_table_allocator));
        }
    } else if (s_table_allocator != nullptr) {
        s_table_allocator->release_to(s_release_point, __FILE__, __LINE__);
        s_release_point = RELEASE_NONE;
    }
    s_table_allocator = nullptr;
}

void xml_table_set_pool_manager(virtual_pool_manager* manager)
{
    s_pool_manager = manager;
}

void xml_table_set_default_allocator(v_allocator* allocator)
{
    s_default_allocator = allocator;
}

// ---- walking ----

xml_element* xml_table_find_element(const xml_element* element, const char* name)
{
    return xml_find_child(element, name);
}

xml_element* xml_table_find_next_element(const xml_element* parent, const xml_element* current, const char* name)
{
    return xml_find_next_sibling(parent, current, name);
}

int32_t xml_table_count_elements(const xml_element* element, const char* name)
{
    return xml_count_children(element, name);
}

// ---- typed accessors ----

bool xml_table_get_bool(bool* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, text_to_bool);
}

void xml_table_read_bool(bool* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_bool(dest, element, field)) {
        *dest = false;
    }
}

bool xml_table_get_int(int32_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, text_to_int);
}

void xml_table_read_int(int32_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_int(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_int16(int16_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, [](const char* t) { return static_cast<int16_t>(text_to_int(t)); });
}

void xml_table_read_int16(int16_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_int16(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_int8(int8_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, [](const char* t) { return static_cast<int8_t>(text_to_int(t)); });
}

void xml_table_read_int8(int8_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_int8(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_uint(uint32_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, text_to_uint);
}

void xml_table_read_uint(uint32_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_uint(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_uint16(uint16_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, [](const char* t) { return static_cast<uint16_t>(text_to_uint(t)); });
}

void xml_table_read_uint16(uint16_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_uint16(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_uint8(uint8_t* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, [](const char* t) { return static_cast<uint8_t>(text_to_uint(t)); });
}

void xml_table_read_uint8(uint8_t* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_uint8(dest, element, field)) {
        *dest = 0;
    }
}

bool xml_table_get_float(float* dest, const xml_element* element, const char* field)
{
    return get_value(dest, element, field, text_to_float);
}

void xml_table_read_float(float* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_float(dest, element, field)) {
        *dest = 0.0f;
    }
}

void xml_table_read_float_splat(vector4* dest, const xml_element* element, const char* field)
{
    float value;
    xml_table_read_float(&value, element, field);
    *dest = vector4{value, value, value, value};
}

bool xml_table_get_string(char* dest, size_t length, const xml_element* element, const char* field)
{
    char buffer[XML_TABLE_TEXT_SIZE];
    if (length == 0 || !copy_field(buffer, element, field)) {
        return false;
    }
    safe_strncpy(dest, buffer, length);
    return true;
}

void xml_table_read_string(char* dest, size_t length, const xml_element* element, const char* field)
{
    xml_table_get_string(dest, length, element, field);
}

char* xml_table_get_string_alloc(v_allocator* allocator, const xml_element* element, const char* field)
{
    char buffer[256];
    const char* const text = field_text(element, field);
    if (text == nullptr || allocator == nullptr) {
        return nullptr;
    }
    const int length = string_copy_count(buffer, sizeof(buffer), text);
    char* const copy = static_cast<char*>(allocator->alloc(static_cast<uint64_t>(length) + 1, 1, __FILE__, __LINE__));
    if (copy != nullptr) {
        std::memcpy(copy, buffer, static_cast<size_t>(length) + 1);
    }
    return copy;
}

char* xml_table_read_string_alloc(v_allocator* allocator, const xml_element* element, const char* field)
{
    if (field_text(element, field) != nullptr) {
        return xml_table_get_string_alloc(allocator, element, field);
    }
    if (allocator == nullptr) {
        return nullptr;
    }
    char* const empty = static_cast<char*>(allocator->alloc(1, 1, __FILE__, __LINE__));
    if (empty != nullptr) {
        *empty = '\0';
    }
    return empty;
}

const char* xml_table_get_text(const xml_element* element, const char* field)
{
    return field_text(element, field);
}

const char* xml_table_get_filename_text(const xml_element* element, const char* field)
{
    if (element == nullptr) {
        return nullptr;
    }
    const xml_element* const target = field != nullptr ? xml_find_child(element, field) : element;
    return field_text(target, "Filename");
}

const char* xml_table_read_filename_text(const xml_element* element, const char* field)
{
    return xml_table_get_filename_text(element, field);
}

bool xml_table_get_filename(char* dest, size_t length, const xml_element* element, const char* field)
{
    const char* const text = xml_table_get_filename_text(element, field);
    if (text == nullptr || length == 0) {
        return false;
    }
    char buffer[XML_TABLE_TEXT_SIZE];
    safe_strncpy(buffer, text, sizeof(buffer));
    safe_strncpy(dest, buffer, length);
    return true;
}

void xml_table_read_filename(char* dest, size_t length, const xml_element* element, const char* field)
{
    xml_table_get_filename(dest, length, element, field);
}

bool xml_table_get_color(vector3* dest, const xml_element* element, const char* field)
{
    const xml_element* const target = xml_find_child(element, field);
    if (target == nullptr) {
        return false;
    }
    xml_element_to_color(dest, target);
    return true;
}

void xml_table_read_color(vector3* dest, const xml_element* element, const char* field)
{
    xml_table_get_color(dest, element, field);
}

bool xml_table_get_vector(vector3* dest, const xml_element* element, const char* field)
{
    const xml_element* const target = xml_find_child(element, field);
    if (target == nullptr) {
        return false;
    }
    xml_element_to_vector(dest, target);
    return true;
}

void xml_table_read_vector(vector3* dest, const xml_element* element, const char* field)
{
    xml_table_get_vector(dest, element, field);
}

void xml_table_read_vector_default(vector3* dest, const xml_element* element, const char* field)
{
    if (!xml_table_get_vector(dest, element, field)) {
        *dest = vector3{0.0f, 0.0f, 0.0f};
    }
}

// ---- further readers ----

void xml_element_to_color(vector3* dest, const xml_element* element)
{
    read_components(dest, element, k_color_names, 1.0f / 255.0f);
}

void xml_element_to_vector(vector3* dest, const xml_element* element)
{
    read_components(dest, element, k_vector_names, 1.0f);
}

float xml_element_to_float(const xml_element* element)
{
    float value;
    xml_table_read_float(&value, element, nullptr);
    return value;
}

uint32_t xml_table_read_flags(const char* const* names, int32_t count, const xml_element* element)
{
    uint32_t mask = 0;
    for (const xml_element* flag = xml_find_child(element, "Flag"); flag != nullptr;
         flag = xml_find_next_sibling(element, flag, "Flag")) {
        const int32_t index = name_index(names, count, flag->text);
        if (index >= 0) {
            mask |= 1u << (index % 32);
        }
    }
    return mask;
}

bool xml_table_has_flag(const xml_element* element, const char* text)
{
    for (const xml_element* flag = xml_find_child(element, "Flag"); flag != nullptr;
         flag = xml_find_next_sibling(element, flag, "Flag")) {
        if (flag->text != nullptr && text != nullptr && xml_same_text(flag->text, text)) {
            return true;
        }
    }
    return false;
}

int32_t xml_table_lookup_enum(const char* const* names, int32_t count, const xml_element* element)
{
    return element != nullptr ? name_index(names, count, element->text) : -1;
}

int32_t xml_table_read_float_array(float* dest, int32_t capacity, const xml_element* element)
{
    int32_t count = 0;
    for (const xml_element* item = xml_find_child(element, "Element"); item != nullptr && count < capacity;
         item = xml_find_next_sibling(element, item, "Element")) {
        xml_table_read_float(&dest[count++], item, nullptr);
    }
    return count;
}

int32_t xml_table_read_int_array(int32_t* dest, int32_t capacity, xml_table_int_conversion conversion,
                                 const xml_element* element)
{
    int32_t count = 0;
    for (const xml_element* item = xml_find_child(element, "Element"); item != nullptr && count < capacity;
         item = xml_find_next_sibling(element, item, "Element")) {
        int32_t* const slot = &dest[count];
        char buffer[XML_TABLE_TEXT_SIZE];
        if (!copy_field(buffer, item, nullptr)) {
            *slot = 0;
        } else if (buffer[0] == '"') {
            // A quoted text names a value only the caller knows; without a
            // conversion the slot reads 0.
            char* const close = std::strchr(buffer + 1, '"');
            if (close != nullptr) {
                *close = '\0';
            }
            *slot = 0;
            if (conversion != nullptr) {
                conversion(buffer + 1, slot, count);
            }
        } else {
            *slot = text_to_int(buffer);
        }
        ++count;
    }
    return count;
}

int32_t xml_table_read_string_array(char* dest, size_t slot_size, int32_t capacity, const xml_element* element,
                                    const char* child_name)
{
    const char* const name = child_name != nullptr ? child_name : "Element";
    int32_t count = 0;
    if (slot_size == 0) {
        return 0;
    }
    for (const xml_element* item = xml_find_child(element, name); item != nullptr && count < capacity;
         item = xml_find_next_sibling(element, item, name)) {
        char* const slot = dest + static_cast<size_t>(count) * slot_size;
        slot[0] = '\0';
        xml_table_get_string(slot, slot_size, item, nullptr);
        ++count;
    }
    return count;
}
