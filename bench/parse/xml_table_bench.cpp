// Table parsing: xml_parse_buffer on generated tables of 1 MiB and 8 MiB
// against pugixml's in-place minimal parse and expat with empty callbacks,
// and the accessor walk over 10,000 entries of 20 fields against the same
// walk through pugixml's tree. Both parsers rewrite the text, so every
// iteration parses a fresh copy (the copy is not timed).
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr int FIELDS = 20;
const char* const k_fields[FIELDS] = {"Name",  "Count",  "Speed", "Mass",   "Health", "Armor", "Price",
                                      "Seats", "Doors",  "Class", "Grip",   "Drag",   "Lift",  "Torque",
                                      "Gear",  "Radius", "Width", "Length", "Height", "Weight"};

// A table of entries with 20 fields each (a name, then integers and floats,
// laid out and indented as the authored tables are), at least `bytes` long
// or exactly `entries` entries.
std::string make_table(size_t bytes, int entries)
{
    std::mt19937 random(2108);
    std::string out = "<?xml version=\"1.0\"?>\n<root>\n  <Table>\n";
    for (int i = 0; (entries > 0 && i < entries) || (entries == 0 && out.size() < bytes); ++i) {
        out += "    <Entry>\n      <Name>entry_" + std::to_string(i) + "</Name>\n";
        for (int f = 1; f < FIELDS; ++f) {
            out += "      <";
            out += k_fields[f];
            out += ">";
            out += (f % 2 == 0) ? std::to_string(random() % 100000)
                                : std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
            out += "</";
            out += k_fields[f];
            out += ">\n";
        }
        out += "    </Entry>\n";
    }
    out += "  </Table>\n</root>\n";
    return out;
}

const std::string& table_of(int64_t mib)
{
    static const std::string one = make_table(1u << 20, 0);
    static const std::string eight = make_table(8u << 20, 0);
    return mib == 1 ? one : eight;
}

struct pool_block {
    pool_block() : block(256u << 20) { pool.init(block.data(), block.size(), "bench", 8, 0); }
    std::vector<uint8_t> block;
    mempool pool;
};

pool_block& memory()
{
    static pool_block m;
    return m;
}

void xml_parse(benchmark::State& state)
{
    const std::string& source = table_of(state.range(0));
    std::vector<char> text(source.begin(), source.end());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(text.data(), source.data(), source.size());
        memory().pool.release_all();
        state.ResumeTiming();
        xml_element* const root = xml_parse_buffer(text.data(), text.size(), &memory().pool, nullptr);
        if (root == nullptr) {
            state.SkipWithError(xml_error_text());
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void pugixml_parse(benchmark::State& state)
{
    const std::string& source = table_of(state.range(0));
    std::vector<char> text(source.begin(), source.end());
    pugi::xml_document document;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(text.data(), source.data(), source.size());
        document.reset();  // frees the previous tree's pages, as release_all does for ours
        state.ResumeTiming();
        const pugi::xml_parse_result result =
            document.load_buffer_inplace(text.data(), text.size(), pugi::parse_minimal);
        if (!result) {
            state.SkipWithError("pugixml failed");
            break;
        }
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void expat_parse(benchmark::State& state)
{
    const std::string& source = table_of(state.range(0));
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        const bool ok = XML_Parse(parser, source.data(), static_cast<int>(source.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) {
            state.SkipWithError("expat failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

const std::string& walk_table()
{
    static const std::string text = make_table(0, 10000);
    return text;
}

void xml_table_walk(benchmark::State& state)
{
    std::string text = walk_table();
    static pool_block walk_memory;
    const xml_element* const table = xml_table_parse_from_memory(text.data(), text.size(), &walk_memory.pool);
    if (table == nullptr) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (const xml_element* e = xml_table_find_element(table, "Entry"); e != nullptr;
             e = xml_table_find_next_element(table, e, "Entry")) {
            char name[32];
            xml_table_read_string(name, sizeof(name), e, "Name");
            for (int f = 1; f < FIELDS; ++f) {
                if (f % 2 == 0) {
                    int32_t v;
                    xml_table_read_int(&v, e, k_fields[f]);
                    sum += v;
                } else {
                    float v;
                    xml_table_read_float(&v, e, k_fields[f]);
                    sum += v;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000 * FIELDS);
    xml_table_release(nullptr);
}

void pugixml_walk(benchmark::State& state)
{
    std::string text = walk_table();
    pugi::xml_document document;
    if (!document.load_buffer_inplace(text.data(), text.size(), pugi::parse_minimal)) {
        state.SkipWithError("pugixml failed");
        return;
    }
    const pugi::xml_node table = document.child("root").child("Table");
    for (auto _ : state) {
        double sum = 0;
        for (pugi::xml_node e = table.child("Entry"); e; e = e.next_sibling("Entry")) {
            char name[32];
            std::strncpy(name, e.child("Name").child_value(), sizeof(name) - 1);
            name[sizeof(name) - 1] = '\0';
            benchmark::DoNotOptimize(name);
            for (int f = 1; f < FIELDS; ++f) {
                const pugi::xml_text t = e.child(k_fields[f]).text();
                sum += (f % 2 == 0) ? t.as_int() : t.as_float();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000 * FIELDS);
}

BENCHMARK(xml_parse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixml_parse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(expat_parse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(xml_table_walk)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixml_walk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster, target for pugixml: 1.5):\n");
    for (const char* arg : {"/1", "/8"}) {
        for (const char* theirs : {"pugixml_parse", "expat_parse"}) {
            const std::string a = std::string("xml_parse") + arg;
            const std::string b = std::string(theirs) + arg;
            print_time_ratio(reporter, "%-40s %6.2f\n", a + " vs " + b, a, b);
        }
    }
    print_time_ratio(reporter, "%-40s %6.2f\n", "xml_table_walk vs pugixml_walk", "xml_table_walk", "pugixml_walk");
    std::printf("(/1: 1 MiB table, /8: 8 MiB table; walk: 10,000 entries x 20 fields)\n");
    benchmark::Shutdown();
    return 0;
}
