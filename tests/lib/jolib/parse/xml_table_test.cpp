#include "lib/jolib/parse/xml_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

// An entry with one field holding `text` (null: a field without text).
struct one_field {
    explicit one_field(const char* text)
    {
        field = xml_element{const_cast<char*>("F"), nullptr, nullptr, const_cast<char*>(text)};
        entry = xml_element{const_cast<char*>("E"), nullptr, &field, nullptr};
    }
    xml_element field;
    xml_element entry;
};

struct test_pool {
    explicit test_pool(uint64_t bytes, const char* name = "table test") : block(bytes)
    {
        pool.init(block.data(), bytes, name, 8, 0);
    }
    std::vector<uint8_t> block;
    mempool pool;
};

TEST(xml_table_numbers, integer_float_and_bool_syntax)
{
    struct int_case {
        const char* text;
        int32_t as_int;
        uint32_t as_uint;
        int8_t as_int8;
        uint8_t as_uint8;
        int16_t as_int16;
    };
    const int_case ints[] = {
        {"-0x10", -16, 0, -16, 0, -16},
        {"0x1F", 31, 31, 31, 31, 31},
        {"0XfF", 255, 255, -1, 255, 255},
        {"-5", -5, 0, -5, 0, -5},
        {"200", 200, 200, -56, 200, 200},
        {"300", 300, 300, 44, 44, 300},
        {"70000", 70000, 70000, 112, 112, 4464},
        {"12abc", 12, 12, 12, 12, 12},
        {"1.9", 1, 1, 1, 1, 1},
        {" 5", 0, 0, 0, 0, 0},
        {"+5", 0, 0, 0, 0, 0},
        {"0x", 0, 0, 0, 0, 0},
        {"4294967297", 1, 1, 1, 1, 1},  // wraps modulo 2^32
        {"-2147483648", INT32_MIN, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
    };
    for (const int_case& c : ints) {
        const one_field f(c.text);
        int32_t i = 99;
        uint32_t u = 99;
        int8_t i8 = 99;
        uint8_t u8 = 99;
        int16_t i16 = 99;
        ASSERT_TRUE(xml_table_get_int(&i, &f.entry, "f"));
        xml_table_read_uint(&u, &f.entry, "F");
        xml_table_read_int8(&i8, &f.entry, "F");
        xml_table_read_uint8(&u8, &f.entry, "F");
        xml_table_read_int16(&i16, &f.entry, "F");
        EXPECT_EQ(i, c.as_int) << c.text;
        EXPECT_EQ(u, c.as_uint) << c.text;
        EXPECT_EQ(i8, c.as_int8) << c.text;
        EXPECT_EQ(u8, c.as_uint8) << c.text;
        EXPECT_EQ(i16, c.as_int16) << c.text;
    }

    const struct {
        const char* text;
        float value;
    } floats[] = {
        {"0x1F", 0.0f},   {"12.5abc", 12.5f}, {"1e3", 1.0f}, {".25", 0.25f}, {"-.5", -0.5f},    {"1.5e2", 150.0f},
        {"2.0e-1", 0.2f}, {"-3", -3.0f},      {"7.", 7.0f},  {"abc", 0.0f},  {"1.5e+1", 15.0f}, {"1.0e999", INFINITY},
    };
    for (const auto& c : floats) {
        const one_field f(c.text);
        float value = 99.0f;
        xml_table_read_float(&value, &f.entry, "F");
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }

    const struct {
        const char* text;
        bool value;
    } bools[] = {{"True", true}, {"YES", true}, {"1", false}, {"on", false}, {"false", false}};
    for (const auto& c : bools) {
        const one_field f(c.text);
        bool value = !c.value;
        xml_table_read_bool(&value, &f.entry, "F");
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(xml_table_accessors, missing_fields_get_and_read_forms)
{
    const one_field empty(nullptr);
    int32_t i = 7;
    EXPECT_FALSE(xml_table_get_int(&i, &empty.entry, "F"));  // field without text
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(xml_table_get_int(&i, &empty.entry, "G"));  // no such field
    EXPECT_FALSE(xml_table_get_int(&i, nullptr, "F"));
    EXPECT_EQ(i, 7);
    xml_table_read_int(&i, &empty.entry, "F");
    EXPECT_EQ(i, 0);
    float f = 3.0f;
    xml_table_read_float(&f, nullptr, "F");
    EXPECT_EQ(f, 0.0f);
    char buffer[8] = "keep";
    xml_table_read_string(buffer, sizeof(buffer), &empty.entry, "F");
    EXPECT_STREQ(buffer, "keep");
    vector4 splat{1, 2, 3, 4};
    xml_table_read_float_splat(&splat, &empty.entry, "F");
    EXPECT_EQ(splat.x + splat.y + splat.z + splat.w, 0.0f);

    // A null field name reads the element itself.
    const one_field f2("12");
    EXPECT_TRUE(xml_table_get_int(&i, &f2.field, nullptr));
    EXPECT_EQ(i, 12);
    xml_table_read_float_splat(&splat, &f2.entry, "F");
    EXPECT_EQ(splat.w, 12.0f);
    EXPECT_STREQ(xml_table_get_text(&f2.entry, "F"), "12");
    EXPECT_EQ(xml_table_get_text(&f2.entry, "X"), nullptr);
}

TEST(xml_table_accessors, strings_are_cut_and_terminated)
{
    const std::string long_text(2000, 'a');
    const one_field f(long_text.c_str());
    char small[5];
    std::memset(small, '#', sizeof(small));
    ASSERT_TRUE(xml_table_get_string(small, sizeof(small), &f.entry, "F"));
    EXPECT_STREQ(small, "aaaa");
    std::vector<char> big(4000, '#');
    ASSERT_TRUE(xml_table_get_string(big.data(), big.size(), &f.entry, "F"));
    EXPECT_EQ(std::strlen(big.data()), 1023u);  // through the 1,024-byte field buffer

    test_pool memory(4096);
    const char* const copy = xml_table_get_string_alloc(&memory.pool, &f.entry, "F");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::strlen(copy), 255u);
    EXPECT_EQ(xml_table_get_string_alloc(&memory.pool, &f.entry, "G"), nullptr);
    const char* const empty = xml_table_read_string_alloc(&memory.pool, &f.entry, "G");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

// Parses text into the pool as a table; the test keeps the text alive.
struct parsed_table {
    parsed_table(const char* document, v_allocator* allocator) : text(document)
    {
        table = xml_table_parse_from_memory(text.data(), text.size(), allocator);
    }
    ~parsed_table() { xml_table_release(table); }
    std::string text;
    xml_element* table;
};

TEST(xml_table_accessors, colors_vectors_flags_enums_and_files)
{
    test_pool memory(1 << 16);
    const parsed_table t(
        "<root><Table><E>"
        "<C><R>255</R><B>0</B></C>"
        "<V><X>2</X><Z>3</Z></V>"
        "<W><Y>5</Y></W>"
        "<Flag>Vehicle</Flag><Flag>BOAT</Flag><Flag>Plane</Flag><Flag/>"
        "<Kind>medium</Kind><NoKind/>"
        "<Model><Filename>meshes\\car.x</Filename></Model>"
        "</E></Table></root>",
        &memory.pool);
    ASSERT_NE(t.table, nullptr) << console_output();
    const xml_element* const e = xml_table_find_element(t.table, "e");
    ASSERT_NE(e, nullptr);

    vector3 v{9, 9, 9};
    ASSERT_TRUE(xml_table_get_color(&v, e, "C"));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);  // a missing later component repeats the one before
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    ASSERT_TRUE(xml_table_get_vector(&v, e, "V"));
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    xml_table_read_vector(&v, e, "W");  // a missing first component reads 0
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 5.0f);
    EXPECT_EQ(v.z, 5.0f);
    EXPECT_FALSE(xml_table_get_vector(&v, e, "Missing"));
    xml_table_read_color(&v, e, "Missing");
    EXPECT_EQ(v.z, 5.0f);
    xml_table_read_vector_default(&v, e, "Missing");
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);

    const char* const flag_names[] = {"boat", "vehicle", nullptr, "plane"};
    EXPECT_EQ(xml_table_read_flags(flag_names, 4, e), 3u);  // the null entry ends the names
    EXPECT_EQ(xml_table_read_flags(flag_names, 1, e), 1u);
    EXPECT_EQ(xml_table_read_flags(flag_names, 2, t.table), 0u);
    EXPECT_TRUE(xml_table_has_flag(e, "PLANE"));
    EXPECT_FALSE(xml_table_has_flag(e, "car"));
    EXPECT_FALSE(xml_table_has_flag(nullptr, "boat"));

    const char* const kinds[] = {"small", "Medium", "large"};
    EXPECT_EQ(xml_table_lookup_enum(kinds, 3, xml_table_find_element(e, "kind")), 1);
    EXPECT_EQ(xml_table_lookup_enum(kinds, 1, xml_table_find_element(e, "kind")), -1);
    EXPECT_EQ(xml_table_lookup_enum(kinds, 3, xml_table_find_element(e, "NoKind")), -1);
    EXPECT_EQ(xml_table_lookup_enum(kinds, 3, nullptr), -1);

    EXPECT_STREQ(xml_table_get_filename_text(e, "model"), "meshes\\car.x");
    char name[8] = "keep";
    EXPECT_FALSE(xml_table_get_filename(name, sizeof(name), e, "Kind"));
    EXPECT_STREQ(name, "keep");
    ASSERT_TRUE(xml_table_get_filename(name, sizeof(name), e, "Model"));
    EXPECT_STREQ(name, "meshes\\");
}

int32_t g_conversions = 0;
void convert_name(const char* text, int32_t* slot, int32_t index)
{
    ++g_conversions;
    *slot = static_cast<int32_t>(std::strlen(text)) * 100 + index;
}

TEST(xml_table_accessors, arrays)
{
    test_pool memory(1 << 16);
    const parsed_table t(
        "<r><Table>"
        "<F><Element>1.5</Element><Element/><Element>-2</Element><Element>9</Element></F>"
        "<I><Element>0x10</Element><Element>\"abc\"</Element><Element>-3</Element><Element/></I>"
        "<S><Element>alpha</Element><Item>beta</Item><Element>gamma-long</Element><Element/></S>"
        "</Table></r>",
        &memory.pool);
    ASSERT_NE(t.table, nullptr);

    float f[3] = {7, 7, 7};
    EXPECT_EQ(xml_table_read_float_array(f, 3, xml_table_find_element(t.table, "F")), 3);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], -2.0f);

    int32_t i[5] = {7, 7, 7, 7, 7};
    const xml_element* const ints = xml_table_find_element(t.table, "I");
    EXPECT_EQ(xml_table_read_int_array(i, 5, convert_name, ints), 4);
    EXPECT_EQ(i[0], 16);
    EXPECT_EQ(i[1], 301);  // "abc" at index 1, through the conversion
    EXPECT_EQ(i[2], -3);
    EXPECT_EQ(i[3], 0);
    EXPECT_EQ(i[4], 7);
    EXPECT_EQ(g_conversions, 1);
    // Without a conversion a quoted text is not read: its slot is 0.
    EXPECT_EQ(xml_table_read_int_array(i, 5, nullptr, ints), 4);
    EXPECT_EQ(i[1], 0);
    EXPECT_EQ(i[2], -3);

    char s[3][6];
    std::memset(s, '#', sizeof(s));
    const xml_element* const strings = xml_table_find_element(t.table, "S");
    EXPECT_EQ(xml_table_read_string_array(&s[0][0], 6, 3, strings, nullptr), 3);
    EXPECT_STREQ(s[0], "alpha");
    EXPECT_STREQ(s[1], "gamma");
    EXPECT_STREQ(s[2], "");
    EXPECT_EQ(xml_table_read_string_array(&s[0][0], 6, 3, strings, "item"), 1);
    EXPECT_STREQ(s[0], "beta");
}

TEST(xml_table_memory, pools_are_borrowed_and_given_back)
{
    virtual_pool_manager manager("table test", 64ull << 20);
    xml_table_set_pool_manager(&manager);
    const uint32_t attached = manager.attached;

    // Length 0: nothing happens, nothing is pending.
    char nothing[] = "";
    EXPECT_EQ(xml_table_parse_from_memory(nothing, 0, nullptr), nullptr);
    EXPECT_EQ(manager.attached, attached);

    {
        const parsed_table t("<root><Table><E><Name>a</Name></E></Table></root>", nullptr);
        ASSERT_NE(t.table, nullptr);
        EXPECT_EQ(manager.attached, attached + 1);  // the temporary pool
        char name[4];
        ASSERT_TRUE(xml_table_get_string(name, sizeof(name), xml_table_find_element(t.table, "E"), "Name"));
        EXPECT_STREQ(name, "a");
    }
    EXPECT_EQ(manager.attached, attached);
    EXPECT_EQ(manager.free_pages, manager.total_pages);
    xml_table_release(nullptr);  // a second release does nothing
    EXPECT_EQ(manager.attached, attached);

    // Failure: message in the console line, pool given back.
    std::string bad = "<root><Table></Tabel></root>";
    EXPECT_EQ(xml_table_parse_from_memory(bad.data(), bad.size(), nullptr), nullptr);
    EXPECT_STREQ(console_output(),
                 "The table file is missing or invalid - parsing error: (line 1): Malformed XML close tag ('Tabel') "
                 "(doesn't match \"Table\")!.\n");
    EXPECT_EQ(manager.attached, attached);

    // No "Table": null, memory pending until released.
    std::string no_table = "<root><Other/></root>";
    EXPECT_EQ(xml_table_parse_from_memory(no_table.data(), no_table.size(), nullptr), nullptr);
    EXPECT_EQ(manager.attached, attached + 1);
    xml_table_release(nullptr);
    EXPECT_EQ(manager.attached, attached);

    // A caller's stack pool goes back to where it stood, on success and on failure.
    test_pool memory(1 << 16);
    memory.pool.alloc(100);
    const uint64_t top = memory.pool.top;
    {
        const parsed_table t("<root><Table><E/></Table></root>", &memory.pool);
        ASSERT_NE(t.table, nullptr);
        EXPECT_GT(memory.pool.top, top);
    }
    EXPECT_EQ(memory.pool.top, top);
    std::string broken = "<root>";
    EXPECT_EQ(xml_table_parse_from_memory(broken.data(), broken.size(), &memory.pool), nullptr);
    EXPECT_EQ(memory.pool.top, top);
    EXPECT_EQ(manager.attached, attached);
    xml_table_set_pool_manager(nullptr);
}

}  // namespace
