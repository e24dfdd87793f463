#include "lib/jolib/parse/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"

namespace {

// A stack pool over a heap block, so that every test owns its memory.
struct xml_test_pool {
    explicit xml_test_pool(uint64_t bytes, const char* name = "xml test") : block(bytes)
    {
        pool.init(block.data(), bytes, name, 8, 0);
    }
    std::vector<uint8_t> block;
    mempool pool;
};

// The tree as text: name "text" (children...); a null text prints as -.
std::string tree(const xml_element* e)
{
    std::string out = "(" + std::string(e->name) + " ";
    out += e->text != nullptr ? "\"" + std::string(e->text) + "\"" : std::string("-");
    for (const xml_element* c = e->child; c != nullptr; c = c->next) {
        out += " " + tree(c);
    }
    return out + ")";
}

// Parses a copy of the document; the tree, or "error: " and the message.
std::string parse(const std::string& document, const char* path = nullptr)
{
    static xml_test_pool memory(1 << 20);
    memory.pool.release_all();
    std::vector<char> text(document.begin(), document.end());
    xml_element* const root = xml_parse_buffer(text.data(), text.size(), &memory.pool, path);
    return root != nullptr ? tree(root) : "error: " + std::string(xml_error_text());
}

struct xml_case {
    const char* name;
    std::string document;
    std::string expected;
};

TEST(xml_parse, documents_and_errors)
{
    const std::string nested64 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) {
            s += "<e>";
        }
        for (int i = 0; i < 64; ++i) {
            s += "</e>";
        }
        return s;
    }();
    const xml_case cases[] = {
        {"runs lose outer blanks and join", "<A> one <!-- c --> two </A>", "(A \"onetwo\")"},
        {"text around an empty child", "<A>x<B/>y</A>", "(A \"xy\" (B -))"},
        {"blanks inside a run stay", "<A>a \n\tb</A>", "(A \"a \n\tb\")"},
        {"close tag ignores case", "<Abc>t</aBC >", "(Abc \"t\")"},
        {"attributes are skipped", "<A x=\"1\" y='2'>t</A>", "(A \"t\")"},
        {"attribute list closed at once", "<A x=\"1\"/>", "(A -)"},
        {"blanks in the tag and after the name", "< A\n>t</ A >", "(A \"t\")"},
        {"declarations and comments", "<?xml version=\"1.0\"?><!-- x --><A><?p?>a</A>", "(A \"a\")"},
        {"two roots: the second wins", "<A/><B>b</B>", "(B \"b\")"},
        {"named entities", "<A>&amp;&lt;&gt;&quot;&apos;</A>", "(A \"&<>\"'\")"},
        {"decimal reference", "<A>&#65;&#066;</A>", "(A \"AB\")"},
        {"two-byte UTF-8 to one byte", "<A>\xC3\xA9</A>", "(A \"\xE9\")"},
        {"three-byte UTF-8 unchanged", "<A>\xE2\x82\xAC</A>", "(A \"\xE2\x82\xAC\")"},
        {"64 levels", nested64, ""},
        {"line feed in attribute list", "<A x\n=\"1\">t</A>", "error: (line 1): Syntax error in open tag 'A x'"},
        {"slash without '>'", "<A/ >", "error: (line 1): Syntax error in open tag 'A/'"},
        {"end inside open tag", "<A", "error: (line 1): Syntax error in open tag 'A'"},
        {"end inside attribute list", "<A b", "error: (line 1): Syntax error in open tag 'A b'"},
        {"end inside close tag", "<A></A", "error: (line 1): Syntax error in close tag 'A'"},
        {"mismatched close tag", "<A>\n</B>", "error: (line 2): Malformed XML close tag ('B') (doesn't match \"A\")!"},
        {"close without open", "</A>", "error: (line 1): Parse stack underflow in XML module!"},
        {"text before the root", "hi<A/>", "error: (line 1): Text outside of a tag!"},
        {"text after the root", "<A/>\n\n x", "error: (line 3): Text outside of a tag!"},
        {"unterminated comment", "<A>\n<!-- x -", "error: (line 2): Unterminated comment"},
        {"unterminated meta", "<?x ?", "error: (line 1): Unterminated meta"},
        {"empty text", "", "error: No data in XML file!"},
        {"only blanks and comments", " <!-- x -->\n", "error: No data in XML file!"},
        {"unclosed element", "<A><B></B>", "error: Unclosed tag in XML file! ()"},
        {"document type declaration stays open", "<!DOCTYPE x><A/>", "error: Unclosed tag in XML file! ()"},
        {"reference out of range", "<A>&#256;</A>",
         "error: Invalid xml numbered character sequence (out of range). Text is '256;'"},
        {"huge reference saturates", "<A>&#99999999999999999999999;</A>",
         "error: Invalid xml numbered character sequence (out of range). Text is '99999999999999999999999;'"},
        {"hexadecimal reference", "<A>&#x41;</A>",
         "error: Invalid xml numbered character sequence (non-number characters). Text is 'x41;'"},
        {"empty reference", "<A>&#;</A>",
         "error: Invalid xml numbered character sequence (non-number characters). Text is ';'"},
        {"reference without semicolon", "<A><B/>&#65</A>",
         "error: Invalid xml numbered character sequence (missing semicolon). Text is '65'"},
        {"unknown named reference", "<A>&nbsp;</A>", "error: Unrecognized xml character sequence. Text is 'nbsp;'"},
        {"two-byte UTF-8 above 255", "<A>\xC4\x80</A>", "error: Unsupported UTF-8 2byte sequence: c4,80"},
        {"NUL inside the text", std::string("<A>a\0b</A>", 10), "error: (line 1): NUL byte inside the XML text!"},
    };
    for (const xml_case& c : cases) {
        const std::string got = parse(c.document);
        if (c.expected.empty()) {
            EXPECT_EQ(got.rfind("error", 0), std::string::npos) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
    EXPECT_EQ(parse(nested64.substr(0, 64 * 3) + "<e>"), "error: (line 1): Parse stack overflow in XML module!");
    EXPECT_EQ(parse("<A>\n\n<B></C>", "tables/x.xtbl"),
              "error: tables/x.xtbl (line 3): Malformed XML close tag ('C') (doesn't match \"B\")!");
    EXPECT_EQ(parse("<A>", "tables/x.xtbl"), "error: Unclosed tag in XML file! (tables/x.xtbl)");
}

TEST(xml_parse, never_touches_bytes_past_the_length)
{
    // The document ends inside a text run and inside a tag name: the byte
    // after the last one given must stay as it is.
    xml_test_pool memory(4096);
    for (const std::string document : {"<A>abc", "<A", "<A><B x", "<A>a<"}) {
        std::vector<char> text(document.begin(), document.end());
        text.push_back('#');
        EXPECT_EQ(xml_parse_buffer(text.data(), document.size(), &memory.pool, nullptr), nullptr) << document;
        EXPECT_EQ(text.back(), '#') << document;
    }
}

TEST(xml_parse, memory_failures_and_allocator_restored)
{
    xml_test_pool current(4096, "current");
    xml_set_allocator(&current.pool);

    // Four records of 32 bytes fit, the joined text of "ab" does not.
    fixed_mempool<128> tight("tight", 8);
    char joined[] = "<A>a<B/>b</A>";
    EXPECT_EQ(xml_parse_string(joined, &tight, nullptr), nullptr);
    EXPECT_STREQ(xml_error_text(), "Error extending mempool memory in tight");
    EXPECT_EQ(xml_get_allocator(), &current.pool);

    fixed_mempool<32> one("one", 8);
    char two_records[] = "<A>\n<B/></A>";
    EXPECT_EQ(xml_parse_string(two_records, &one, nullptr), nullptr);
    EXPECT_STREQ(xml_error_text(), "(line 2): Mempool \"one\" not large enough - unable to allocate!");
    EXPECT_EQ(xml_get_allocator(), &current.pool);

    // No allocator given: the current one is used.
    const uint64_t before = current.pool.top;
    char plain[] = "<A>t</A>";
    ASSERT_NE(xml_parse_string(plain, nullptr, nullptr), nullptr);
    EXPECT_GT(current.pool.top, before);
    xml_set_allocator(nullptr);
}

TEST(xml_parse, wide_tables_parse_without_deep_recursion)
{
    // 200,000 entries side by side, each with two fields: finishing the
    // texts must walk siblings in a loop and appending must stay constant.
    constexpr int entries = 200000;
    std::string document = "<root><Table>";
    for (int i = 0; i < entries; ++i) {
        document += "<E><N>n" + std::to_string(i) + "</N><V>" + std::to_string(i * 3) + "</V></E>";
    }
    document += "</Table></root>";
    xml_test_pool memory(64ull << 20);
    xml_element* const root = xml_parse_buffer(document.data(), document.size(), &memory.pool, nullptr);
    ASSERT_NE(root, nullptr) << xml_error_text();
    const xml_element* const table = xml_find_child(root, "table");
    EXPECT_EQ(xml_count_children(table, "e"), entries);
    const xml_element* const last = xml_find_nth_child(table, "E", entries - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(xml_get_text_default(xml_find_child(last, "N"), ""), "n199999");
    EXPECT_EQ(xml_get_int_default(xml_find_child(last, "V"), -1), 599997);
}

TEST(xml_parse, walking_and_values)
{
    xml_test_pool memory(8192);
    char document[] =
        "<r><a>yes</a><b>TRUE</b><c>on</c><a>1</a><i>0x1F</i><o>010</o><n>-12</n><big>99999999999</big>"
        "<u>42abc</u><nu>x42</nu><f>2.5e1</f><e/></r>";
    const xml_element* const r = xml_parse_string(document, &memory.pool, nullptr);
    ASSERT_NE(r, nullptr) << xml_error_text();
    EXPECT_EQ(xml_count_children(r, "A"), 2);
    EXPECT_EQ(xml_count_children(nullptr, "A"), 0);
    const xml_element* const a0 = xml_find_child(r, "a");
    EXPECT_EQ(xml_find_next_sibling(r, a0, "A"), xml_find_nth_child(r, "a", 1));
    EXPECT_EQ(xml_find_nth_child(r, "a", 2), nullptr);
    EXPECT_EQ(xml_find_next_sibling(nullptr, a0, "a"), nullptr);
    EXPECT_EQ(xml_find_child(nullptr, "a"), nullptr);

    EXPECT_TRUE(xml_get_bool_default(a0, false));
    EXPECT_TRUE(xml_get_bool_default(xml_find_child(r, "b"), false));
    EXPECT_FALSE(xml_get_bool_default(xml_find_child(r, "c"), true));
    EXPECT_TRUE(xml_get_bool_default(xml_find_nth_child(r, "a", 1), false));
    EXPECT_TRUE(xml_get_bool_default(xml_find_child(r, "e"), true));  // no text: the default

    EXPECT_EQ(xml_get_int_default(xml_find_child(r, "i"), 0), 31);
    EXPECT_EQ(xml_get_int_default(xml_find_child(r, "o"), 0), 8);
    EXPECT_EQ(xml_get_int_default(xml_find_child(r, "n"), 0), -12);
    EXPECT_EQ(xml_get_int_default(xml_find_child(r, "big"), 0), INT32_MAX);  // 32-bit as the format expects
    EXPECT_EQ(xml_get_int_default(xml_find_child(r, "e"), 7), 7);
    EXPECT_EQ(xml_get_uint_default(xml_find_child(r, "u"), 0), 42u);
    EXPECT_EQ(xml_get_uint_default(xml_find_child(r, "nu"), 5), 5u);
    EXPECT_EQ(xml_get_uint_default(xml_find_child(r, "n"), 5), 5u);
    EXPECT_EQ(xml_get_uint_default(xml_find_child(r, "big"), 0), UINT32_MAX);
    EXPECT_FLOAT_EQ(xml_get_float_default(xml_find_child(r, "f"), 0.0f), 25.0f);
    EXPECT_STREQ(xml_get_text_default(xml_find_child(r, "missing"), "d"), "d");
}

TEST(xml_parse, threads_parse_at_the_same_time)
{
    // Each thread parses its own documents into its own pool while the
    // others do the same; every tree must come out whole, and every thread
    // must read its own failure message.
    constexpr int thread_count = 4;
    std::vector<std::thread> threads;
    std::vector<int> failures(thread_count, 0);
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([t, &failures] {
            xml_test_pool memory(1 << 16);
            for (int round = 0; round < 200; ++round) {
                memory.pool.release_all();
                std::string doc = "<r>";
                for (int i = 0; i < 20; ++i) {
                    doc += "<e>t" + std::to_string(t) + "_" + std::to_string(i) + "</e>";
                }
                doc += "</r>";
                const xml_element* const r = xml_parse_buffer(doc.data(), doc.size(), &memory.pool, nullptr);
                if (r == nullptr || xml_count_children(r, "e") != 20 ||
                    std::string(xml_find_nth_child(r, "e", 19)->text) != "t" + std::to_string(t) + "_19") {
                    ++failures[t];
                }
                std::string bad = "<r" + std::to_string(t) + "></x>";
                if (xml_parse_buffer(bad.data(), bad.size(), &memory.pool, nullptr) != nullptr ||
                    std::string(xml_error_text()).find("('x') (doesn't match \"r" + std::to_string(t)) ==
                        std::string::npos) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

}  // namespace
