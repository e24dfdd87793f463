// The XML reader over arbitrary bytes, then every table accessor over the
// tree it built, then the text token parser over the same bytes. The bytes
// are parsed from an exact-size heap copy, so a read or a write past the
// document shows under AddressSanitizer; the pool must end where it began.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/jolib/parse/parse.h"
#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

void convert(const char* text, int32_t* slot, int32_t index)
{
    *slot = static_cast<int32_t>(std::strlen(text)) + index;
}

// Reads every field of every child of `entry` through each accessor.
void read_fields(const xml_element* entry, v_allocator* strings)
{
    static const char* const names[] = {"a", "b", "Vehicle", nullptr};
    for (const xml_element* field = entry->child; field != nullptr; field = field->next) {
        bool b;
        int32_t i;
        int16_t i16;
        int8_t i8;
        uint32_t u;
        uint16_t u16;
        uint8_t u8;
        float f;
        vector3 v;
        vector4 v4;
        char text[16];
        xml_table_read_bool(&b, entry, field->name);
        xml_table_read_int(&i, entry, field->name);
        xml_table_read_int16(&i16, entry, field->name);
        xml_table_read_int8(&i8, entry, field->name);
        xml_table_read_uint(&u, entry, field->name);
        xml_table_read_uint16(&u16, entry, field->name);
        xml_table_read_uint8(&u8, entry, field->name);
        xml_table_read_float(&f, entry, field->name);
        xml_table_read_float_splat(&v4, entry, field->name);
        xml_table_read_string(text, sizeof(text), entry, field->name);
        xml_table_read_filename(text, sizeof(text), entry, field->name);
        xml_table_read_string_alloc(strings, entry, field->name);
        xml_table_read_color(&v, entry, field->name);
        xml_table_read_vector_default(&v, entry, field->name);
        xml_table_read_flags(names, 4, field);
        xml_table_has_flag(field, "a");
        xml_table_lookup_enum(names, 4, field);
        float floats[4];
        int32_t ints[4];
        char slots[4][8];
        xml_table_read_float_array(floats, 4, field);
        xml_table_read_int_array(ints, 4, (field->name[0] & 1) != 0 ? convert : nullptr, field);
        xml_table_read_string_array(&slots[0][0], sizeof(slots[0]), 4, field, nullptr);
        float vec[4];
        const float zero[4] = {};
        xml_get_vec(entry, field->name, vec, zero);
        xml_get_int(entry, field->name, &i, 0);
        xml_get_flt(entry, field->name, &f, 0.0f);
        xml_get_str(entry, field->name, text, sizeof(text), "");
        xml_get_uint_default(field, 0);
        xml_get_int_default(field, 0);
        xml_get_float_default(field, 0.0f);
        xml_get_bool_default(field, false);
    }
}

void walk(const xml_element* element, v_allocator* strings, int depth)
{
    for (; element != nullptr; element = element->next) {
        read_fields(element, strings);
        if (depth < 70) {
            walk(element->child, strings, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(32 << 20);
    static mempool pool;
    static std::vector<uint8_t> string_block(1 << 20);
    static mempool strings;
    pool.init(block.data(), block.size(), "xml fuzz", 8, 0);
    strings.init(string_block.data(), string_block.size(), "xml fuzz strings", 8, 0);

    std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    const xml_element* const root = xml_parse_buffer(text.get(), size, &pool, "fuzz");
    if (root != nullptr) {
        walk(root, &strings, 0);
    }

    // The same bytes as a table in the caller's pool: given back on release.
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    pool.alloc(24);
    const uint64_t top = pool.top;
    xml_element* const table = xml_table_parse_from_memory(text.get(), size, &pool);
    xml_table_release(table);
    if (pool.top != top) {
        std::fprintf(stderr, "the table's memory was not given back\n");
        std::abort();
    }

    // The text token parser over the bytes (its texts end at their length).
    std::unique_ptr<char[]> terminated(new char[size + 1]);
    if (size > 0) {
        std::memcpy(terminated.get(), data, size);
    }
    terminated[size] = '\0';
    parse_state state;
    parse_init(&state);
    state.buffer = terminated.get();
    state.cursor = state.buffer;
    state.length = size;
    state.line = 1;
    char line[8];
    for (int i = 0; i < 64 && *parse_skip_space(&state) != '\0'; ++i) {
        if (!parse_require(&state, "#End")) {
            parse_read_line(&state, line, sizeof(line), '"');
        }
    }
    return 0;
}
