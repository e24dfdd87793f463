// The parser against expat on random well-formed documents without
// attributes or references: the same element names in the same places, and
// each element's text equal to expat's character data cut into runs at every
// piece of markup, each run trimmed of blanks, the runs joined.
#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/jolib/parse/xml.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

// The tree as text: (name "text" children...).
struct expat_builder {
    struct node {
        std::string name;
        std::string text;
        std::string run;
        std::vector<size_t> children;
    };
    std::vector<node> nodes;
    std::vector<size_t> open;

    static std::string trim(const std::string& s)
    {
        size_t b = 0;
        size_t e = s.size();
        while (b < e && static_cast<unsigned char>(s[b]) <= 32) {
            ++b;
        }
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) {
            --e;
        }
        return s.substr(b, e - b);
    }
    void end_run()
    {
        if (!open.empty()) {
            node& n = nodes[open.back()];
            n.text += trim(n.run);
            n.run.clear();
        }
    }
    std::string print(size_t i) const
    {
        const node& n = nodes[i];
        std::string out = "(" + n.name + (n.text.empty() ? " -" : " \"" + n.text + "\"");
        for (const size_t c : n.children) {
            out += " " + print(c);
        }
        return out + ")";
    }
};

std::string expat_tree(const std::string& document)
{
    expat_builder b;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &b);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            auto* builder = static_cast<expat_builder*>(data);
            builder->end_run();
            builder->nodes.push_back({name, "", "", {}});
            if (!builder->open.empty()) {
                builder->nodes[builder->open.back()].children.push_back(builder->nodes.size() - 1);
            }
            builder->open.push_back(builder->nodes.size() - 1);
        },
        [](void* data, const XML_Char*) {
            auto* builder = static_cast<expat_builder*>(data);
            builder->end_run();
            builder->open.pop_back();
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int length) {
        auto* builder = static_cast<expat_builder*>(data);
        if (!builder->open.empty()) {
            builder->nodes[builder->open.back()].run.append(s, static_cast<size_t>(length));
        }
    });
    XML_SetCommentHandler(parser, [](void* data, const XML_Char*) { static_cast<expat_builder*>(data)->end_run(); });
    const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok && !b.nodes.empty() ? b.print(0) : "expat failed";
}

std::string our_tree(const xml_element* e)
{
    std::string out = "(" + std::string(e->name) + (e->text != nullptr ? " \"" + std::string(e->text) + "\"" : " -");
    for (const xml_element* c = e->child; c != nullptr; c = c->next) {
        out += " " + our_tree(c);
    }
    return out + ")";
}

// A random element with random text, comments and children.
void random_element(std::mt19937& random, std::string& out, int depth)
{
    static const char* const names[] = {"Table", "entry", "Name", "x", "Flag", "a_b", "Element", "v2"};
    static const char* const words[] = {"alpha", "7", "-0.5", "two words", "x", "\xC3\xA9t\xC3\xA9", "a.b"};
    static const char* const blanks[] = {"", " ", "\n", "\t ", "\n  "};
    const std::string name = names[random() % 8];
    out += "<" + name + ">";
    const int parts = static_cast<int>(random() % 5);
    for (int i = 0; i < parts; ++i) {
        switch (random() % 4) {
            case 0:
                out += blanks[random() % 5];
                out += words[random() % 7];
                out += blanks[random() % 5];
                break;
            case 1:
                out += "<!-- note -->";
                break;
            default:
                if (depth < 6) {
                    random_element(random, out, depth + 1);
                } else {
                    out += "<e/>";
                }
                break;
        }
    }
    out += "</" + name + ">";
}

TEST(xml_expat, random_documents_agree)
{
    std::mt19937 random(6108);
    std::vector<uint8_t> block(1 << 20);
    mempool pool;
    pool.init(block.data(), block.size(), "expat diff", 8, 0);
    for (int round = 0; round < 500; ++round) {
        std::string document = round % 3 == 0 ? "<?xml version=\"1.0\"?>\n" : "";
        random_element(random, document, 0);
        const std::string expected = expat_tree(document);
        ASSERT_NE(expected, "expat failed") << document;
        pool.release_all();
        std::string text = document;
        const xml_element* const root = xml_parse_buffer(text.data(), text.size(), &pool, nullptr);
        ASSERT_NE(root, nullptr) << xml_error_text() << "\n" << document;
        // Expat hands out UTF-8; the parser turns two-byte sequences into
        // single bytes. Compare in UTF-8 by re-encoding ours.
        std::string ours;
        for (const char c : our_tree(root)) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x80) {
                ours += static_cast<char>(0xC0 | (u >> 6));
                ours += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                ours += c;
            }
        }
        ASSERT_EQ(ours, expected) << document;
    }
}

}  // namespace
