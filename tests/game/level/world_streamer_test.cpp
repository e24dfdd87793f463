// The world streamer's step over the sample grid F3 (3 x 3 city zones with
// their quarters) whose containers live in the real streaming system: what
// each step wants, loads and unloads, the dependency move of layer 2, the
// quarter gating, variants, the locks and the settled test.
#include "game/level/world_streamer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../../lib/jolib/stream2/stream2_test_support.h"
#include "game/level/stream_layers.h"
#include "game/level/world_layout.h"
#include "game/level/world_zone_layout_build_shared.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_files.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "lib/jolib/util/time/time_source.h"
#include "zone_test_layers.h"

namespace {

/// A brick layer of F3 whose entries hold real containers: slot 0 the plain
/// zone, further slots its variants.
class f3_bricks : public stream_layer_brick {
public:
    f3_bricks(uint16_t layer_number, const stream_brick_grid& g)
        : stream_layer_brick(layer_number, g), m_entries(static_cast<size_t>(g.columns) * g.rows, nullptr)
    {
        m_table = stream_entry_table{m_entries.data(), static_cast<uint32_t>(m_entries.size()),
                                     static_cast<uint32_t>(m_entries.size())};
        set_tables(&m_table, 1);
    }
    stream_layer_entry* add(int32_t column, int32_t row, const std::vector<stream2_container*>& slots)
    {
        m_slots.push_back(slots);
        stream_layer_entry& e = m_records.emplace_back();
        e = stream_layer_entry{m_slots.back().data(),
                               static_cast<uint16_t>(slots.size()),
                               0,
                               STREAM_VARIANT_NONE,
                               layer,
                               static_cast<uint8_t>(column),
                               static_cast<uint8_t>(row)};
        m_entries[static_cast<size_t>(row) * grid.columns + column] = &e;
        return &e;
    }

private:
    std::vector<stream_layer_entry*> m_entries;
    stream_entry_table m_table{};
    std::deque<stream_layer_entry> m_records;
    std::deque<std::vector<stream2_container*>> m_slots;
};

world_cell_id city(int32_t column, int32_t row)
{
    return static_cast<world_cell_id>(0x6000 | (3 * row + column));
}

std::string zone_name(int32_t column, int32_t row)
{
    char name[8];
    std::snprintf(name, sizeof(name), "%02d%02d", column, row);
    return name;
}

std::set<world_cell_id> as_set(const stream_id_list& list)
{
    return std::set<world_cell_id>(list.ids, list.ids + list.count);
}

std::set<world_cell_id> as_set(const world_stream_wanted& w, uint32_t layer)
{
    return std::set<world_cell_id>(w.ids[layer], w.ids[layer] + w.count[layer]);
}

/// Counts the plain allocations (every `new`) of this thread while it lives.
/// Under the sanitizers the heap is the C library's, so blocks from before
/// may be freed inside and blocks from inside freed after.
class allocation_counter {
public:
    allocation_counter()
    {
        s_count = 0;
        thread_data().alloc_hook = count;
        thread_data().release_hook = std::free;
    }
    ~allocation_counter()
    {
        thread_data().alloc_hook = nullptr;
        thread_data().release_hook = nullptr;
    }
    allocation_counter(const allocation_counter&) = delete;
    allocation_counter& operator=(const allocation_counter&) = delete;
    uint64_t allocations() const { return s_count; }

private:
    static void* count(size_t size, size_t alignment)
    {
        ++s_count;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    static inline uint64_t s_count = 0;
};

class f3_stream : public stream2_fixture {
protected:
    void SetUp() override
    {
        stream2_fixture::SetUp();
        zone_test::reset_zones();
        world_grid_settings g;
        g.num_zones_x = 3;
        g.num_zones_z = 3;
        g.max_city_x = 600.0f;
        g.max_city_z = 600.0f;
        world_grid_set(g);
        city_layer = std::make_unique<f3_bricks>(3, stream_brick_grid_for(3, world_grid(), false));
        quarter_layer = std::make_unique<f3_bricks>(4, stream_brick_grid_for(4, world_grid(), false));
        for (int32_t r = 0; r < 3; ++r) {
            for (int32_t c = 0; c < 3; ++c) {
                std::vector<stream2_container*> slots{container(zone_name(c, r))};
                if (c == 1 && r == 1) {
                    slots.push_back(container("0101^night"));
                }
                city_layer->add(c, r, slots);
            }
        }
        for (int32_t r = 0; r < 6; ++r) {
            for (int32_t c = 0; c < 6; ++c) {
                const std::string name = zone_name(c / 2, r / 2) + "h" + std::to_string(2 * (r % 2) + c % 2);
                quarter_layer->add(c, r, {container(name)});
            }
        }
        world_streamer* const s = world_streamer_get();
        s->layers[3] = city_layer.get();
        s->layers[4] = quarter_layer.get();
    }
    void TearDown() override
    {
        // The clear releases what the layers hold: the queue unloads it
        // before the streaming system's memory goes.
        world_streamer_clear(world_streamer_get());
        settle();
        zone_test::reset_zones();
        stream2_fixture::TearDown();
    }

    stream2_container* container(const std::string& name)
    {
        const std::string file = name + ".bin";
        write_file(file, pattern_bytes(64, static_cast<uint8_t>(name.size())));
        stream2_container* const c = define(name.c_str(), {file});
        EXPECT_NE(c, nullptr) << name;
        m_containers.push_back(c);
        return c;
    }

    // Whether every container's reference count matches the loaded lists.
    void expect_requests_match_loaded_lists()
    {
        std::set<const stream2_container*> requested;
        for (const stream_layer_base* l : {static_cast<stream_layer_base*>(city_layer.get()),
                                           static_cast<stream_layer_base*>(quarter_layer.get())}) {
            for (uint32_t i = 0; i < l->loaded.count; ++i) {
                requested.insert(stream_entry_current_container(l->entry_of(l->loaded.ids[i])));
            }
        }
        for (const stream2_container* c : m_containers) {
            EXPECT_EQ(stream2_container_get_ref_count(c), requested.count(c) != 0 ? 1 : 0) << c->name;
        }
    }

    std::unique_ptr<f3_bricks> city_layer;
    std::unique_ptr<f3_bricks> quarter_layer;

private:
    std::vector<stream2_container*> m_containers;
};

TEST_F(f3_stream, steps_along_a_path_reach_the_wanted_sets)
{
    world_streamer* const s = world_streamer_get();
    const vector3 path[] = {{0, 0, 0}, {150, 0, 100}, {320, 0, 280}, {-300, 0, -250}, {0, 0, 0}, {5000, 0, 5000}};
    for (const vector3& p : path) {
        world_stream_wanted w;
        world_streamer_wanted(s, p, -1, &w);
        const std::set<world_cell_id> before3 = as_set(city_layer->loaded);
        world_streamer_step(s, p, -1);
        for (const uint32_t layer : {3u, 4u}) {
            const stream_layer_base* const l = s->layers[layer];
            EXPECT_EQ(as_set(l->loaded), as_set(w, layer)) << "layer " << layer << " at " << p.x << "," << p.z;
        }
        for (const world_cell_id id : before3) {
            if (as_set(w, 3).count(id) != 0) {
                EXPECT_TRUE(city_layer->loaded.contains(id)) << "a wanted id was unloaded";
            }
        }
        settle();
        EXPECT_TRUE(world_streamer_settled(s));
        expect_requests_match_loaded_lists();
    }
    EXPECT_EQ(city_layer->loaded.count, 0u) << "nothing wanted far outside the grid";
}

// Five steps whose requests were worked out by hand (world_streamer_trace.txt
// beside this file): the order of the layers' unloads and loads, the sort
// of a load and the nearest-first cut of the city layer.
TEST_F(f3_stream, a_five_point_path_follows_the_hand_worked_trace)
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "world_streamer_trace.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string want;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            want += line + "\n";
        }
    }

    const auto name = [&](uint32_t layer, world_cell_id id) {
        const stream_layer_entry* const e = world_streamer_get()->layers[layer]->entry_of(id);
        if (e == nullptr) {
            return std::string("?");
        }
        return layer == 3
                   ? zone_name(e->column, e->row)
                   : zone_name(e->column / 2, e->row / 2) + "h" + std::to_string(2 * (e->row % 2) + e->column % 2);
    };
    const auto names = [&](uint32_t layer, const std::vector<world_cell_id>& ids) {
        std::string out;
        for (const world_cell_id id : ids) {
            out += " " + name(layer, id);
        }
        return out;
    };
    const auto ids = [](const stream_id_list& l) { return std::vector<world_cell_id>(l.ids, l.ids + l.count); };
    const auto missing = [](const std::vector<world_cell_id>& from, const std::vector<world_cell_id>& kept) {
        std::vector<world_cell_id> out;
        for (const world_cell_id id : from) {
            if (std::find(kept.begin(), kept.end(), id) == kept.end()) {
                out.push_back(id);
            }
        }
        return out;
    };

    world_streamer* const s = world_streamer_get();
    const vector3 points[] = {{0, 0, 0}, {-330, 0, 300}, {-150, 0, 290}, {180, 0, -260}, {5000, 0, 5000}};
    std::string got;
    int step = 0;
    for (const vector3& p : points) {
        const std::vector<world_cell_id> before3 = ids(city_layer->loaded);
        const std::vector<world_cell_id> before4 = ids(quarter_layer->loaded);
        world_streamer_step(s, p, -1);
        const std::vector<world_cell_id> after3 = ids(city_layer->loaded);
        const std::vector<world_cell_id> after4 = ids(quarter_layer->loaded);
        char head[64];
        std::snprintf(head, sizeof(head), "step %d at (%g, %g, %g)\n", ++step, p.x, p.y, p.z);
        got += head;
        got += "  unload 4:" + names(4, missing(before4, after4)) + "\n";
        got += "  unload 3:" + names(3, missing(before3, after3)) + "\n";
        // Loads are appended to the loaded list in the order they were asked.
        got += "  load 3:" + names(3, missing(after3, before3)) + "\n";
        got += "  load 4:" + names(4, missing(after4, before4)) + "\n";
        settle();
    }
    EXPECT_EQ(got, want);
    expect_requests_match_loaded_lists();
}

TEST_F(f3_stream, a_quarter_is_wanted_only_with_its_city_zones)
{
    world_streamer* const s = world_streamer_get();
    for (const vector3& p : {vector3{0, 0, 0}, vector3{-420, 0, 300}, vector3{200, 0, -330}}) {
        world_stream_wanted w;
        world_streamer_wanted(s, p, -1, &w);
        ASSERT_GT(w.count[3], 0u);
        for (uint32_t i = 0; i < w.count[4]; ++i) {
            const stream_layer_entry* const q = quarter_layer->entry_of(w.ids[4][i]);
            ASSERT_NE(q, nullptr);
            EXPECT_TRUE(as_set(w, 3).count(city(q->column / 2, q->row / 2)) != 0)
                << "quarter " << int(q->column) << "," << int(q->row) << " without its city zone";
        }
    }
    // With the city layer asked for one far zone only, no quarter near the
    // focus stays wanted.
    city_layer->requested.add(city(2, 2));
    world_stream_wanted w;
    world_streamer_wanted(s, vector3{-320, 0, 280}, -1, &w);
    EXPECT_EQ(as_set(w, 3), std::set<world_cell_id>{city(2, 2)});
    EXPECT_EQ(w.count[4], 0u);
}

TEST_F(f3_stream, layer_two_dependencies_become_the_city_layers_wanted_set)
{
    zone_test::test_layer mall(2);
    mall.at = [](const vector3&) { return std::vector<world_cell_id>{0x4000, city(1, 1), city(1, 2)}; };
    world_stream_wanted w;
    world_streamer_wanted(world_streamer_get(), vector3{-320, 0, 0}, -1, &w);
    EXPECT_EQ(as_set(w, 2), std::set<world_cell_id>{0x4000});
    EXPECT_EQ(as_set(w, 3), (std::set<world_cell_id>{city(1, 1), city(1, 2)})) << "layer 3 gathers nothing more";
    world_streamer_step(world_streamer_get(), vector3{-320, 0, 0}, -1);
    EXPECT_EQ(as_set(city_layer->loaded), (std::set<world_cell_id>{city(1, 1), city(1, 2)}));
}

TEST_F(f3_stream, a_changed_variant_is_swapped_at_the_next_step)
{
    world_streamer* const s = world_streamer_get();
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    settle();
    stream_layer_entry* const middle = city_layer->entry_of(city(1, 1));
    ASSERT_TRUE(city_layer->loaded.contains(city(1, 1)));
    stream2_container* const plain = middle->slots[0];
    stream2_container* const night = middle->slots[1];
    EXPECT_EQ(stream2_container_get_status(plain), STREAM2_STATUS_LOADED);
    middle->current_variant = 1;
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    EXPECT_EQ(stream2_container_get_ref_count(plain), 0);
    EXPECT_EQ(stream2_container_get_ref_count(night), 1);
    EXPECT_EQ(middle->loaded_variant, 1);
    EXPECT_FALSE(world_streamer_settled(s)) << "the night variant is loading";
    settle();
    EXPECT_TRUE(world_streamer_settled(s));
    EXPECT_EQ(stream2_container_get_status(night), STREAM2_STATUS_LOADED);
}

TEST(stream_variant_key, takes_the_part_after_the_caret_less_a_quarter_suffix)
{
    const struct {
        const char* name;
        const char* key;  // null: the no-variant key
    } cases[] = {
        {"0101", nullptr},         {"0101h2", nullptr},         {"0101^night", "night"}, {"0101^NIGHT", "night"},
        {"0101^nighth3", "night"}, {"0101^nighth4", "nighth4"}, {"0101^h0", ""},         {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream_variant_key(c.name), c.key != nullptr ? checksum_stri(c.key) : checksum_stri{})
            << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST_F(f3_stream, a_variant_switch_moves_the_city_zone_and_its_quarters)
{
    world_streamer* const s = world_streamer_get();
    stream_layer_entry* const middle = city_layer->entry_of(city(1, 1));
    EXPECT_FALSE(stream_entry_select_variant(s, middle, checksum_stri("dawn")));
    EXPECT_EQ(middle->current_variant, 0) << "an unknown key changes nothing";

    world_streamer_switch_variant(s, city(1, 1), checksum_stri("night"));
    EXPECT_EQ(middle->current_variant, 1);
    // The quarters the middle cell overlaps lack the variant; the others
    // keep theirs.
    for (int32_t r = 0; r < 6; ++r) {
        for (int32_t c = 0; c < 6; ++c) {
            const stream_layer_entry* const q =
                quarter_layer->entry_of(static_cast<world_cell_id>(0x8000 | (6 * r + c)));
            ASSERT_NE(q, nullptr);
            const bool under_middle = c / 2 == 1 && r / 2 == 1;
            EXPECT_EQ(q->current_variant, under_middle ? STREAM_VARIANT_NONE : 0) << c << "," << r;
        }
    }
    world_streamer_switch_variant(s, city(1, 1), checksum_stri{});
    EXPECT_EQ(middle->current_variant, 0);
    EXPECT_EQ(quarter_layer->entry_of(0x8000 | (6 * 2 + 2))->current_variant, 0);
}

TEST_F(f3_stream, a_variant_switch_drops_a_load_in_flight_and_swaps_a_loaded_one)
{
    world_streamer* const s = world_streamer_get();
    stream_layer_entry* const middle = city_layer->entry_of(city(1, 1));
    stream2_container* const plain = middle->slots[0];
    stream2_container* const night = middle->slots[1];

    // Still loading: the plain zone is given back at once.
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    ASSERT_EQ(stream2_container_get_status(plain), STREAM2_STATUS_LOADING);
    world_streamer_switch_variant(s, city(1, 1), stream_variant_key("0101^night"));
    EXPECT_EQ(stream2_container_get_ref_count(plain), 0);
    EXPECT_FALSE(city_layer->loaded.contains(city(1, 1)));
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    EXPECT_EQ(stream2_container_get_ref_count(night), 1);
    settle();

    // Loaded: the switch back keeps it until the next step swaps it.
    world_streamer_switch_variant(s, city(1, 1), checksum_stri{});
    EXPECT_EQ(stream2_container_get_ref_count(night), 1);
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    EXPECT_EQ(stream2_container_get_ref_count(night), 0);
    EXPECT_EQ(stream2_container_get_ref_count(plain), 1);
    settle();
    expect_requests_match_loaded_lists();
}

TEST_F(f3_stream, layers_list_their_containers)
{
    EXPECT_EQ(city_layer->container_count(), 10u) << "nine zones and the night variant";
    EXPECT_EQ(quarter_layer->container_count(), 36u);
    std::vector<stream2_container*> all(12, nullptr);
    EXPECT_EQ(city_layer->list_containers(all.data(), 12), 10u);
    EXPECT_EQ(city_layer->list_containers(all.data(), 4), 4u) << "capped at the capacity";
    const stream_layer_entry* const middle = city_layer->entry_of(city(1, 1));
    stream2_container* two[2] = {};
    EXPECT_EQ(city_layer->entry_containers(two, 2, city(1, 1)), 2u);
    EXPECT_TRUE(two[0] == middle->slots[0] && two[1] == middle->slots[1]);
    EXPECT_EQ(city_layer->entry_containers(two, 1, city(1, 1)), 1u);
    EXPECT_EQ(city_layer->entry_containers(two, 2, 0x8000), 0u) << "another layer's id";
    EXPECT_EQ(city_layer->entry_containers(two, 2, city(0, 0) + 20), 0u) << "no entry";
}

namespace {

/// A trigger layer of F3 with one entry (slot 0 its container) in table 0.
struct f3_triggers {
    explicit f3_triggers(uint16_t layer_number, stream2_container* c) : layer(layer_number)
    {
        entry = stream_layer_entry{&slot, 1, 0, STREAM_VARIANT_NONE, layer_number, 0, 0};
        slot = c;
        table = stream_entry_table{&entry_pointer, 1, 1};
        layer.set_tables(&table, 1);
    }
    stream_layer_trigger layer;
    stream2_container* slot = nullptr;
    stream_layer_entry entry{};
    stream_layer_entry* entry_pointer = &entry;
    stream_entry_table table{};
};

zone_trigger_definition trigger(uint32_t kind, uint32_t name_offset, vector3 min, vector3 max,
                                std::vector<world_cell_id> dependencies)
{
    zone_trigger_definition d{};
    d.kind = kind;
    d.name_offset = name_offset;
    d.dependency_count = static_cast<uint32_t>(dependencies.size());
    d.dependency_names_offset = ZONE_TRIGGER_NO_NAMES;
    d.box_min = min;
    d.box_max = max;
    for (uint32_t i = 0; i < dependencies.size(); ++i) {
        zone_trigger_set_dependency(&d, i, dependencies[i]);
    }
    return d;
}

}  // namespace

TEST_F(f3_stream, trigger_layers_want_the_zone_whose_volume_holds_the_focus)
{
    static fixed_mempool<256 * 1024> scratch("scratch", 16);
    static fixed_mempool<64 * 1024> city_pool("city", 16);
    jolib_set_default_pool(&scratch);
    const char names[] = "int01!\0mall02$";
    // int01! over 0101; mall02$ with a small volume needing 0101 and 0102
    // inside a big one needing 0000.
    zone_trigger_definition defs[] = {
        trigger(8, 0, {-50, -10, -50}, {50, 10, 50}, {}),
        trigger(9, 7, {-300, -10, -300}, {-200, 10, -200}, {city(1, 1), city(1, 2), 0xFFFF}),
        trigger(10, 7, {-400, -20, -400}, {0, 20, 0}, {city(0, 0)}),
    };
    const zone_trigger_records defined{names, defs, 3};
    f3_triggers interiors(1, container("int01!"));
    f3_triggers mall(2, container("mall02$"));
    ASSERT_TRUE(interiors.layer.build_trigger_tree(&defined, 1, &city_pool));
    ASSERT_TRUE(mall.layer.build_trigger_tree(&defined, 1, &city_pool));
    EXPECT_FALSE(mall.layer.build_trigger_tree(&defined, 1, &city_pool)) << "a tree exists";
    EXPECT_TRUE(city_pool.owns(mall.layer.tree));

    const auto gathered = [](stream_layer_trigger& l, vector3 p) {
        world_cell_id ids[8];
        return std::vector<world_cell_id>(ids, ids + l.gather(p, ids, 8));
    };
    EXPECT_EQ(gathered(interiors.layer, {0, 0, 0}), std::vector<world_cell_id>{0x2000});
    EXPECT_EQ(gathered(interiors.layer, {-250, 0, -250}), std::vector<world_cell_id>{}) << "mall kinds stay out";
    EXPECT_EQ(gathered(mall.layer, {-250, 0, -250}), (std::vector<world_cell_id>{0x4000, city(1, 1), city(1, 2)}))
        << "the nearer volume's dependencies";
    EXPECT_EQ(gathered(mall.layer, {-350, 0, -350}), (std::vector<world_cell_id>{0x4000, city(0, 0)}));
    EXPECT_EQ(gathered(mall.layer, {NAN, 0, 0}), std::vector<world_cell_id>{});
    mall.entry.current_variant = STREAM_VARIANT_NONE;
    EXPECT_EQ(gathered(mall.layer, {-250, 0, -250}), std::vector<world_cell_id>{}) << "another variant's volume";
    mall.entry.current_variant = 0;

    // Through the streamer: the mall's zones are exactly the city layer's
    // wanted set.
    world_streamer* const s = world_streamer_get();
    s->layers[1] = &interiors.layer;
    s->layers[2] = &mall.layer;
    world_stream_wanted w;
    world_streamer_wanted(s, vector3{-250, 0, -250}, -1, &w);
    EXPECT_EQ(as_set(w, 2), std::set<world_cell_id>{0x4000});
    EXPECT_EQ(as_set(w, 3), (std::set<world_cell_id>{city(1, 1), city(1, 2)}));
    s->layers[1] = nullptr;
    s->layers[2] = nullptr;
    jolib_set_default_pool(nullptr);
}

TEST_F(f3_stream, locks_keep_or_limit_a_layer)
{
    world_streamer* const s = world_streamer_get();
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    const std::set<world_cell_id> near_origin = as_set(city_layer->loaded);
    ASSERT_FALSE(near_origin.empty());

    world_zone_set_stream_lock(3, true);
    world_streamer_step(s, vector3{5000, 0, 5000}, -1);
    EXPECT_EQ(as_set(city_layer->loaded), near_origin) << "a stream-locked layer keeps what it loaded";
    EXPECT_EQ(quarter_layer->loaded.count, 0u);
    world_zone_set_stream_lock(3, false);

    world_zone_set_query_lock(3, true, false);
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    EXPECT_EQ(city_layer->loaded.count, 0u) << "a query-locked layer without requests wants nothing";
    city_layer->requested.add(city(0, 0));
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    EXPECT_EQ(as_set(city_layer->loaded), std::set<world_cell_id>{city(0, 0)});
    world_zone_set_query_lock(3, false, false);
    settle();
    expect_requests_match_loaded_lists();
}

TEST_F(f3_stream, a_step_allocates_nothing)
{
    world_streamer* const s = world_streamer_get();
    zone_test::test_layer mall(2);
    mall.at = [](const vector3&) { return std::vector<world_cell_id>{}; };
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    settle();
    const allocation_counter counter;
    world_streamer_step(s, vector3{0, 0, 0}, -1);    // steady lists
    world_streamer_step(s, vector3{320, 0, 0}, -1);  // loads and unloads
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(f3_stream, clearing_gives_back_every_request)
{
    world_streamer* const s = world_streamer_get();
    world_streamer_step(s, vector3{0, 0, 0}, -1);
    city_layer->requested.add(city(2, 2));
    ASSERT_GT(city_layer->loaded.count, 0u);
    world_streamer_clear(s);
    EXPECT_EQ(city_layer->loaded.count, 0u);
    EXPECT_EQ(quarter_layer->loaded.count, 0u);
    EXPECT_EQ(city_layer->requested.count, 0u);
    EXPECT_EQ(s->layers[3], nullptr);
    settle();
    expect_requests_match_loaded_lists();
}

TEST_F(f3_stream, one_layer_steps_alone)
{
    world_streamer* const s = world_streamer_get();
    world_streamer_step(s, vector3{0, 0, 0}, 4);
    EXPECT_EQ(city_layer->loaded.count, 0u);
    EXPECT_GT(quarter_layer->loaded.count, 0u);
}

}  // namespace

namespace {

/// A clock that only the sleeps move.
struct fake_clock {
    uint64_t now = 0;
    uint32_t sleeps = 0;
    time_source source{[](void* c) { return static_cast<fake_clock*>(c)->now; },
                       [](void* c, uint32_t ms) {
                           auto* self = static_cast<fake_clock*>(c);
                           self->now += uint64_t{ms} * 1000;
                           ++self->sleeps;
                       },
                       this};
};

TEST_F(f3_stream, streaming_until_idle_on_the_real_queue)
{
    fake_clock clock;
    time_source_set(&clock.source);
    world_zone_set_focus(vector3{320, 0, 280});
    EXPECT_TRUE(world_zone_stream_until_idle());
    EXPECT_TRUE(world_zone_streaming_settled());
    EXPECT_GT(city_layer->loaded.count, 0u);
    for (uint32_t i = 0; i < city_layer->loaded.count; ++i) {
        EXPECT_EQ(stream2_container_get_status(
                      stream_entry_current_container(city_layer->entry_of(city_layer->loaded.ids[i]))),
                  STREAM2_STATUS_LOADED);
    }
    EXPECT_TRUE(world_zone_stream_step()) << "nothing new to load";

    EXPECT_GT(clock.sleeps, 0u) << "the waits go through the time source";
    time_source_set(nullptr);
    world_zone_set_focus(vector3{0, 0, 0});
}

TEST_F(f3_stream, the_always_loaded_layer_loads_before_play)
{
    world_streamer* const s = world_streamer_get();
    EXPECT_FALSE(world_streamer_load_always(s)) << "no layer 0";
    static fixed_mempool<64 * 1024> scratch("scratch", 16);
    static fixed_mempool<64 * 1024> city_pool("city", 16);
    jolib_set_default_pool(&scratch);
    s->allocator = &city_pool;
    f3_bricks always(0, stream_brick_grid_for(0, world_grid(), false));
    stream2_container* const a = container("grid3_always");
    stream2_container* const b = container("grid3_always_2");
    always.add(0, 0, {a, b});
    f3_triggers interiors(1, container("int01!"));
    s->layers[0] = &always;
    s->layers[1] = &interiors.layer;

    fake_clock clock;
    time_source_set(&clock.source);
    const uint32_t loads = zone_container_load_calls();
    ASSERT_TRUE(world_streamer_load_always(s));
    EXPECT_EQ(zone_container_load_calls(), loads + 2);
    for (const stream2_container* c : {a, b}) {
        EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED) << c->name;
        EXPECT_EQ(c->flags & STREAM2_HOLD, 0) << "the hold is released";
    }
    EXPECT_NE(interiors.layer.tree, nullptr) << "the trigger tree is built";
    EXPECT_FALSE(world_streamer_load_always(s)) << "the tree exists already";

    // Layer 0 takes one entry per table.
    always.tables[0].count = 2;
    EXPECT_FALSE(world_streamer_load_always(s));
    always.tables[0].count = 1;
    time_source_set(nullptr);
    world_streamer_clear(s);
    jolib_set_default_pool(nullptr);
}

TEST_F(f3_stream, the_stream_start_loads_layer_zero_then_steps_the_trigger_layers)
{
    world_streamer* const s = world_streamer_get();
    fake_clock clock;
    time_source_set(&clock.source);
    EXPECT_FALSE(world_zone_stream_start()) << "no layer 0";
    static fixed_mempool<64 * 1024> scratch("scratch", 16);
    static fixed_mempool<64 * 1024> city_pool("city", 16);
    jolib_set_default_pool(&scratch);
    s->allocator = &city_pool;
    f3_bricks always(0, stream_brick_grid_for(0, world_grid(), false));
    always.add(0, 0, {container("grid3_always")});
    f3_triggers mall(2, container("mall02$"));
    mall.layer.requested.add(0x4000);
    s->layers[0] = &always;
    s->layers[2] = &mall.layer;
    ASSERT_TRUE(world_zone_stream_start());
    EXPECT_TRUE(always.loaded.contains(0x0000));
    EXPECT_TRUE(mall.layer.loaded.contains(0x4000)) << "layer 2 is stepped at the origin";
    EXPECT_EQ(city_layer->loaded.count, 0u) << "the city layer waits for the first full step";
    world_streamer_clear(s);
    time_source_set(nullptr);
    jolib_set_default_pool(nullptr);
}

TEST(world_streamer_load, dependency_names_resolve_through_the_name_table)
{
    world_streamer* const s = world_streamer_get();
    s->cell_ids.add_with_data("0101", 0x6004);
    s->cell_ids.add_with_data("0102", 0x6007);
    const char names[] =
        "mall02$\0"
        "0101\0"
        "nowhere\0"
        "0102";
    zone_trigger_definition d{};
    d.dependency_count = 3;
    d.dependency_names_offset = 8;
    zone_trigger_definition none{};
    none.dependency_count = 1;
    none.dependency_names_offset = ZONE_TRIGGER_NO_NAMES;
    zone_trigger_records records[] = {{names, &d, 1}, {names, &none, 1}};
    world_streamer_resolve_dependencies(s, records, 2);
    EXPECT_EQ(zone_trigger_dependency(d, 0), 0x6004);
    EXPECT_EQ(zone_trigger_dependency(d, 1), 0xFFFF) << "an unknown name";
    EXPECT_EQ(zone_trigger_dependency(d, 2), 0x6007);
    EXPECT_EQ(zone_trigger_dependency(none, 0), 0xFFFF);
    s->cell_ids.clear();
}

}  // namespace

namespace {

struct table_shape {
    uint32_t count;
    uint32_t first_capacity;
    uint32_t entry_capacity;
    bool brick;
};

void expect_shapes(const world_streamer* s, const table_shape (&want)[WORLD_ZONE_LAYERS])
{
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        const stream_layer_base* const l = s->layers[layer];
        ASSERT_NE(l, nullptr) << layer;
        EXPECT_EQ(l->layer, layer);
        EXPECT_EQ(dynamic_cast<const stream_layer_brick*>(l) != nullptr, want[layer].brick) << layer;
        EXPECT_EQ(l->table_count, want[layer].count) << layer;
        EXPECT_EQ(l->entry_capacity, want[layer].entry_capacity) << layer;
        if (l->table_count > 0) {
            EXPECT_EQ(l->tables[0].capacity, want[layer].first_capacity) << layer;
            EXPECT_EQ(l->tables[0].count, 0u) << layer;
        }
    }
}

}  // namespace

TEST(world_streamer_layers, the_layout_build_creates_the_six_layers_of_the_grid)
{
    static fixed_mempool<64 * 1024> pool("city", 8);
    world_grid_settings g;
    g.num_zones_x = 3;
    g.num_zones_z = 3;
    world_grid_set(g);
    world_streamer* const s = world_streamer_get();
    uint32_t listed = 99;
    // Without the world packfile and without zone files the build fails,
    // after making the layers.
    EXPECT_FALSE(zone_layout_build("grid3", nullptr, &pool, 0, nullptr, 0, &listed, false, "", true));
    EXPECT_EQ(listed, 99u) << "nothing listed";
    EXPECT_EQ(s->allocator, &pool);
    EXPECT_TRUE(pool.owns(s->layers[3]) && pool.owns(s->layers[3]->tables));
    expect_shapes(s, {{6, 1, 18, true},
                      {6, 200, 10, false},
                      {6, 200, 10, false},
                      {1, 9, 10, true},
                      {1, 36, 10, true},
                      {6, 200, 1, false}});
    EXPECT_EQ(static_cast<const stream_layer_brick*>(s->layers[4])->grid.columns, 6);
    EXPECT_EQ(s->layers[1]->tables[5].capacity, 20u);
    // A single-zone world has one cell per brick layer; the precomputed grid
    // brings its own tables.
    pool.reset();
    ASSERT_TRUE(world_streamer_create_layers(s, &pool, world_grid(), true, false));
    EXPECT_TRUE(s->single_zone);
    expect_shapes(
        s,
        {{0, 0, 18, true}, {0, 0, 10, false}, {0, 0, 10, false}, {0, 0, 10, true}, {0, 0, 10, true}, {0, 0, 1, false}});
    EXPECT_EQ(static_cast<const stream_layer_brick*>(s->layers[3])->grid.columns, 1);
    world_streamer_clear(s);
    EXPECT_EQ(s->allocator, nullptr);
    EXPECT_FALSE(s->single_zone);
    EXPECT_EQ(s->layers[0], nullptr);

    // An allocator too small fails the build.
    static fixed_mempool<256> small("small", 8);
    EXPECT_FALSE(world_streamer_create_layers(s, &small, world_grid(), false, true));
    world_streamer_clear(s);
    world_grid_reset();
}
