// Documents and tables read from files through the file layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

struct xml_file : content_dir_test {
    void SetUp() override
    {
        content_dir_test::SetUp();
        block.resize(1 << 16);
        pool.init(block.data(), block.size(), "xml file test", 8, 0);
    }
    std::vector<uint8_t> block;
    mempool pool;
};

TEST_F(xml_file, load_file_results_and_messages)
{
    write_file("doc.xml", "<?xml version=\"1.0\"?>\n<Root>\n  <Name>car &amp; boat</Name>\n</Root>\n");
    xml_set_allocator(nullptr);
    const xml_element* const doc = xml_load_file("doc.xml", &pool);
    ASSERT_NE(doc, nullptr) << xml_error_text();
    EXPECT_STREQ(xml_get_text_default(xml_find_child(doc, "name"), ""), "car & boat");
    EXPECT_EQ(xml_get_allocator(), nullptr);  // switched for the load only

    // Each refusal also goes to the debug output's error channel, once.
    debug_error_capture capture;
    EXPECT_EQ(xml_load_file("missing.xml", &pool), nullptr);
    EXPECT_STREQ(xml_error_text(), "File \"missing.xml\" does not exist.");
    EXPECT_TRUE(capture.refused_once("missing.xml", "does not exist"));
    capture.lines.clear();

    write_file("empty.xml", "");
    EXPECT_EQ(xml_load_file("empty.xml", &pool), nullptr);
    EXPECT_STREQ(xml_error_text(), "File empty.xml is 0 bytes!");
    EXPECT_TRUE(capture.refused_once("empty.xml", "is 0 bytes"));
    capture.lines.clear();

    write_file("bad.xml", "<Root>\n<A></B>\n</Root>");
    EXPECT_EQ(xml_load_file("bad.xml", &pool), nullptr);
    EXPECT_STREQ(xml_error_text(), "bad.xml (line 2): Malformed XML close tag ('B') (doesn't match \"A\")!");
    EXPECT_TRUE(capture.refused_once("bad.xml", "(line 2): Malformed XML close tag"));
    capture.lines.clear();

    // No room for the text: message in the error text and the console line.
    fixed_mempool<64> tiny("tiny");
    EXPECT_EQ(xml_load_file("doc.xml", &tiny), nullptr);
    EXPECT_STREQ(xml_error_text(), "Mempool \"tiny\" not large enough!");
    EXPECT_STREQ(console_output(), "doc.xml : Mempool \"tiny\" not large enough!");
    EXPECT_TRUE(capture.refused_once("doc.xml", "not large enough"));
    capture.lines.clear();

    // A table file without its table is refused too.
    write_file("untabled.xtbl", "<root><Rows></Rows></root>");
    xml_table_set_default_allocator(&pool);
    EXPECT_EQ(xml_table_parse("untabled.xtbl", nullptr), nullptr);
    EXPECT_TRUE(capture.refused_once("untabled.xtbl", "no Table element"));
    xml_table_release(nullptr);
    xml_table_set_default_allocator(nullptr);
    EXPECT_EQ(xml_get_allocator(), nullptr);
}

TEST_F(xml_file, tables_from_files_release_their_memory)
{
    virtual_pool_manager manager("table file test", 64ull << 20);
    xml_table_set_pool_manager(&manager);
    const uint32_t attached = manager.attached;
    write_file("vehicles.xtbl",
               "<root><Table>\n"
               "<Vehicle><Name>sedan</Name><Speed>1.5e2</Speed></Vehicle>\n"
               "<Vehicle><Name>truck</Name><Speed>90</Speed></Vehicle>\n"
               "</Table></root>\n");

    // Temporary pool, given back by the release.
    const xml_element* table = xml_table_parse("vehicles.xtbl", nullptr);
    ASSERT_NE(table, nullptr) << console_output();
    EXPECT_EQ(manager.attached, attached + 1);
    EXPECT_EQ(xml_table_count_elements(table, "vehicle"), 2);
    const xml_element* const first = xml_table_find_element(table, "Vehicle");
    const xml_element* const second = xml_table_find_next_element(table, first, "VEHICLE");
    float speed = 0;
    xml_table_read_float(&speed, first, "Speed");
    EXPECT_EQ(speed, 150.0f);
    char name[16];
    xml_table_read_string(name, sizeof(name), second, "name");
    EXPECT_STREQ(name, "truck");
    EXPECT_EQ(xml_table_find_next_element(table, second, "Vehicle"), nullptr);
    xml_table_release(nullptr);
    EXPECT_EQ(manager.attached, attached);

    // The default allocator is used before a temporary pool, and set back.
    xml_table_set_default_allocator(&pool);
    const uint64_t top = pool.top;
    table = xml_table_parse("vehicles.xtbl", nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(manager.attached, attached);
    EXPECT_GT(pool.top, top);
    xml_table_release(nullptr);
    EXPECT_EQ(pool.top, top);
    xml_table_set_default_allocator(nullptr);

    // A missing file: message, nothing pending.
    EXPECT_EQ(xml_table_parse("nope.xtbl", nullptr), nullptr);
    EXPECT_STREQ(console_output(),
                 "The table file \"nope.xtbl\" is missing or invalid - parser error: File \"nope.xtbl\" does not "
                 "exist..\n");
    EXPECT_EQ(manager.attached, attached);
    xml_table_set_pool_manager(nullptr);
}

}  // namespace
