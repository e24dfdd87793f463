#include "lib/jolib/parse/parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/parse/xml.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

// A state over text held by the test (no file, no pool).
struct text_state {
    explicit text_state(const std::string& text) : bytes(text.begin(), text.end())
    {
        bytes.push_back('\0');
        parse_init(&state);
        state.buffer = bytes.data();
        state.cursor = bytes.data();
        state.length = text.size();
        state.line = 1;
    }
    size_t offset() const { return static_cast<size_t>(state.cursor - state.buffer); }
    std::vector<char> bytes;
    parse_state state;
};

TEST(parse_cursor, skip_space_and_require)
{
    text_state t("// note\nWORD x");
    EXPECT_TRUE(parse_require(&t.state, "word"));
    EXPECT_EQ(*t.state.cursor, ' ');
    EXPECT_EQ(t.state.line, 2);
    EXPECT_FALSE(parse_require(&t.state, "y"));
    EXPECT_TRUE(parse_require(&t.state, "X"));
    EXPECT_FALSE(parse_require(&t.state, "x"));  // end of the text

    // Block comments count carriage returns and line feeds alike; bytes of
    // 128 and above are skipped; a lone '/' stops.
    text_state c("/* a\r\nb */\xC3\xA9 /x");
    EXPECT_EQ(*parse_skip_space(&c.state), '/');
    EXPECT_EQ(c.offset(), 13u);
    EXPECT_EQ(c.state.line, 3);

    text_state open("  /* never closed\n");
    parse_skip_space(&open.state);
    EXPECT_EQ(open.offset(), open.state.length);
    EXPECT_FALSE(parse_require(&open.state, ""));

    text_state longer("ab");
    EXPECT_FALSE(parse_require(&longer.state, "abc"));
}

TEST(parse_cursor, read_line_stops_at_terminators_and_buffer_size)
{
    text_state t("=alpha,beta");
    char buffer[16];
    EXPECT_EQ(parse_read_line(&t.state, buffer, sizeof(buffer), ','), 5);
    EXPECT_STREQ(buffer, "alpha");
    EXPECT_EQ(*t.state.cursor, 'b');

    // A line longer than the buffer: cut, terminated, and the rest of the
    // line passed over.
    text_state l("=abcdefgh\r\nnext");
    char small[4];
    std::memset(small, '#', sizeof(small));
    EXPECT_EQ(parse_read_line(&l.state, small, sizeof(small), ','), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(*l.state.cursor, '\n');

    // The character skipped before the copy is never the end of the text.
    text_state end("   =");
    EXPECT_EQ(parse_read_line(&end.state, buffer, sizeof(buffer), ','), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(end.offset(), 4u);
    EXPECT_EQ(parse_read_line(&end.state, buffer, sizeof(buffer), ','), 0);
    EXPECT_EQ(end.offset(), 4u);
}

struct parse_file : content_dir_test {};

TEST_F(parse_file, open_read_and_close_give_the_pool_back)
{
    std::vector<uint8_t> block(4096);
    mempool pool;
    pool.init(block.data(), block.size(), "parse test", 8, 0);
    v_allocator* const previous = jolib_default_pool();
    jolib_set_default_pool(&pool);

    parse_state state;
    parse_init(&state);
    debug_error_capture capture;
    EXPECT_EQ(parse_open_file(&state, "missing.tbl"), -1);
    EXPECT_TRUE(capture.refused_once("missing.tbl", "cannot be opened"));
    capture.lines.clear();
    EXPECT_EQ(state.buffer, nullptr);
    EXPECT_EQ(state.owns_buffer, 0);

    write_file("preload.tbl", "// list\n\"a.rig\"\n#End\n");
    pool.alloc(10);
    const uint64_t top = pool.top;
    ASSERT_EQ(parse_open_file(&state, "preload.tbl"), 0);
    EXPECT_EQ(state.line, 1);
    EXPECT_EQ(state.length, 21u);
    EXPECT_STREQ(state.path, "preload.tbl");
    char name[65];
    EXPECT_EQ(parse_read_line(&state, name, sizeof(name), '"'), 5);
    EXPECT_STREQ(name, "a.rig");
    EXPECT_TRUE(parse_require(&state, "#end"));
    parse_close(&state);
    EXPECT_EQ(pool.top, top);
    EXPECT_EQ(state.buffer, nullptr);

    // No room in the pool: -1 and the pool as it was.
    mempool tiny;
    uint8_t tiny_block[8];
    tiny.init(tiny_block, sizeof(tiny_block), "tiny", 1, 0);
    jolib_set_default_pool(&tiny);
    EXPECT_EQ(parse_open_file(&state, "preload.tbl"), -1);
    EXPECT_TRUE(capture.refused_once("preload.tbl", "no room in the default pool"));
    EXPECT_EQ(tiny.top, 0u);
    jolib_set_default_pool(previous);
}

// An element with the given children; each child {name, text}.
struct xml_fixture {
    explicit xml_fixture(std::string document) : text(std::move(document)), block(1 << 14)
    {
        pool.init(block.data(), block.size(), "typed", 8, 0);
        root = xml_parse_buffer(text.data(), text.size(), &pool, nullptr);
    }
    std::string text;
    std::vector<uint8_t> block;
    mempool pool;
    xml_element* root;
};

TEST(parse_typed_values, children_named_after_their_type)
{
    const xml_fixture x(
        "<r><int>0x10</int><oct>010</oct><neg>-7</neg><big>-99999999999</big><empty/>"
        "<flt>2.5</flt><str>a long text</str><vec> 1 2\t3\r\n4 </vec><v2>5 6</v2></r>");
    ASSERT_NE(x.root, nullptr) << xml_error_text();

    int32_t i = 0;
    EXPECT_TRUE(xml_get_int(x.root, nullptr, &i, 5));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(xml_get_int(x.root, "oct", &i, 5));
    EXPECT_EQ(i, 8);
    EXPECT_TRUE(xml_get_int(x.root, "neg", &i, 5));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(xml_get_int(x.root, "big", &i, 5));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(xml_get_int(x.root, "none", &i, 5));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(xml_get_int(x.root, "empty", &i, 6));

    float f = 0;
    EXPECT_TRUE(xml_get_flt(x.root, nullptr, &f, 1.0f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(xml_get_flt(x.root, "empty", &f, 1.0f));
    EXPECT_FALSE(xml_element_text_to_float(nullptr, &f));

    char s[7];
    EXPECT_TRUE(xml_get_str(x.root, nullptr, s, sizeof(s), "d"));
    EXPECT_STREQ(s, "a long");
    EXPECT_TRUE(xml_get_str(x.root, "none", s, sizeof(s), "dflt"));
    EXPECT_STREQ(s, "dflt");
    EXPECT_FALSE(xml_get_str(x.root, "empty", s, sizeof(s), "dflt"));
    EXPECT_STREQ(s, "");

    const float def[4] = {9, 8, 7, 6};
    float v[4] = {};
    EXPECT_TRUE(xml_get_vec(x.root, nullptr, v, def));
    EXPECT_EQ(v[0] + v[1] * 10 + v[2] * 100 + v[3] * 1000, 4321.0f);
    EXPECT_TRUE(xml_get_vec(x.root, "v2", v, def));
    EXPECT_EQ(v[0] + v[1] * 10 + v[2] * 100 + v[3] * 1000, 65.0f);
    EXPECT_TRUE(xml_get_vec(x.root, "none", v, def));
    EXPECT_EQ(std::memcmp(v, def, sizeof(def)), 0);
    EXPECT_FALSE(xml_get_vec(x.root, "empty", v, def));
}

}  // namespace
