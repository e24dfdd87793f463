// The brick layers' geometry and gather: the cell boxes against the zone
// lookup's, the quarter cells under a city zone, and the gather against a
// brute-force oracle at random focus points.
#include "game/level/stream_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "game/level/world_layout.h"
#include "game/level/world_zones.h"

namespace {

/// A brick layer with an entry for every cell, in table 0 by cell index.
class full_brick_layer : public stream_layer_brick {
public:
    full_brick_layer(uint16_t layer_number, const stream_brick_grid& g)
        : stream_layer_brick(layer_number, g), m_records(static_cast<size_t>(g.columns) * g.rows)
    {
        for (int32_t r = 0; r < g.rows; ++r) {
            for (int32_t c = 0; c < g.columns; ++c) {
                stream_layer_entry& e = m_records[static_cast<size_t>(r) * g.columns + c];
                e = stream_layer_entry{
                    nullptr, 0, 0, STREAM_VARIANT_NONE, layer_number, static_cast<uint8_t>(c), static_cast<uint8_t>(r)};
                m_entries.push_back(&e);
            }
        }
        m_table = stream_entry_table{m_entries.data(), static_cast<uint32_t>(m_entries.size()),
                                     static_cast<uint32_t>(m_entries.size())};
        set_tables(&m_table, 1);
    }

private:
    std::vector<stream_layer_entry> m_records;
    std::vector<stream_layer_entry*> m_entries;
    stream_entry_table m_table{};
};

class bricks : public ::testing::Test {
protected:
    void TearDown() override { world_grid_reset(); }
};

TEST_F(bricks, city_cells_are_the_zone_lookups_cells)
{
    world_grid_settings one;
    one.num_zones_x = 1;
    one.num_zones_z = 1;
    for (const bool single : {false, true}) {
        const world_grid_settings g = single ? one : world_grid_settings{};
        world_grid_set(g);
        const stream_layer_brick layer(3, stream_brick_grid_for(3, world_grid(), single));
        if (single) {
            // The single-zone world's cell is the whole city.
            world_grid_settings cell = one;
            cell.zone_width = 2.0f * one.max_city_x;
            cell.zone_height = 2.0f * one.max_city_z;
            world_grid_set(cell);
        }
        for (int32_t r = 0; r < g.num_zones_z; ++r) {
            for (int32_t c = 0; c < g.num_zones_x; ++c) {
                vector3 want_min{};
                vector3 want_max{};
                world_zone_cell_bounds(c, r, &want_min, &want_max);
                const stream_layer_entry entry{
                    nullptr, 0, 0, STREAM_VARIANT_NONE, 3, static_cast<uint8_t>(c), static_cast<uint8_t>(r)};
                vector3 min{};
                vector3 max{};
                layer.entry_bounds(&min, &max, &entry);
                ASSERT_TRUE(min.x == want_min.x && min.y == want_min.y && min.z == want_min.z && max.x == want_max.x &&
                            max.y == want_max.y && max.z == want_max.z)
                    << (single ? "single zone" : "25 x 25") << " cell " << c << "," << r;
            }
        }
    }
}

TEST_F(bricks, a_city_cell_overlaps_its_four_quarters)
{
    const world_grid_settings g;
    const stream_layer_brick city(3, stream_brick_grid_for(3, g, false));
    const stream_layer_brick quarters(4, stream_brick_grid_for(4, g, false));
    for (int32_t r = 0; r < g.num_zones_z; ++r) {
        for (int32_t c = 0; c < g.num_zones_x; ++c) {
            vector3 min{};
            vector3 max{};
            city.cell_bounds(c, r, &min, &max);
            world_cell_id ids[16];
            const uint32_t n = quarters.cells_in_box(min, max, ids, 16);
            const int32_t columns = 2 * g.num_zones_x;
            std::vector<world_cell_id> got(ids, ids + n);
            std::vector<world_cell_id> want;
            for (const int32_t qr : {2 * r, 2 * r + 1}) {
                for (const int32_t qc : {2 * c, 2 * c + 1}) {
                    want.push_back(static_cast<world_cell_id>(0x8000 | (columns * qr + qc)));
                }
            }
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << "city cell " << c << "," << r;
        }
    }
}

// The oracle: every cell box tested against the load box with the same
// tolerance, sorted by squared distance from the point to the cell box.
std::vector<std::pair<float, world_cell_id>> oracle(const stream_brick_grid& g, const vector3& p)
{
    std::vector<std::pair<float, world_cell_id>> found;
    const float hx = g.load_box.x / 2.0f;
    const float hz = g.load_box.z / 2.0f;
    for (int32_t r = 0; r < g.rows; ++r) {
        for (int32_t c = 0; c < g.columns; ++c) {
            vector3 min{};
            vector3 max{};
            world_zone_cell_bounds(c, r, &min, &max);
            if (max.x > p.x - hx + 0.005f && min.x <= p.x + hx - 0.005f && max.z > p.z - hz + 0.005f &&
                min.z <= p.z + hz - 0.005f) {
                const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
                const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
                found.emplace_back(dx * dx + dz * dz, static_cast<world_cell_id>(0x6000 | (r * g.columns + c)));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(bricks, gather_wants_the_nearest_seven_cells_the_load_box_overlaps)
{
    world_grid_reset();
    const stream_brick_grid g = stream_brick_grid_for(3, world_grid(), false);
    full_brick_layer layer(3, g);
    std::mt19937 random(45);
    std::uniform_real_distribution<float> x(-4400.0f, 4400.0f);
    std::uniform_real_distribution<float> z(-4000.0f, 4000.0f);
    for (int i = 0; i < 3000; ++i) {
        const vector3 p{x(random), 0.0f, z(random)};
        world_cell_id ids[7];
        const uint32_t n = layer.gather(p, ids, 7);
        const auto want = oracle(g, p);
        ASSERT_EQ(n, std::min<size_t>(want.size(), 7)) << p.x << "," << p.z;
        if (want.size() <= 7) {
            // Not cut: every overlapping cell, in any order.
            std::vector<world_cell_id> got(ids, ids + n);
            std::vector<world_cell_id> all;
            for (const auto& w : want) {
                all.push_back(w.second);
            }
            std::sort(got.begin(), got.end());
            std::sort(all.begin(), all.end());
            ASSERT_EQ(got, all) << p.x << "," << p.z;
            continue;
        }
        for (uint32_t k = 0; k < n; ++k) {
            // Any order among cells at the same distance, also at the cut.
            const auto same = std::find_if(want.begin(), want.end(), [&](const auto& w) { return w.second == ids[k]; });
            ASSERT_NE(same, want.end()) << p.x << "," << p.z << ": " << ids[k];
            ASSERT_EQ(same->first, want[k].first) << p.x << "," << p.z << ": place " << k;
        }
    }
    // At the origin exactly seven cells overlap (three rows of 2, 3, 2), so
    // nothing is cut and they come row by row from the top.
    world_cell_id ids[7];
    ASSERT_EQ(layer.gather(vector3{0.0f, 0.0f, 0.0f}, ids, 7), 7u);
    const world_cell_id want[7] = {0x6000 + 12 * 25 + 12, 0x6000 + 12 * 25 + 13, 0x6000 + 13 * 25 + 12,
                                   0x6000 + 13 * 25 + 13, 0x6000 + 13 * 25 + 14, 0x6000 + 14 * 25 + 12,
                                   0x6000 + 14 * 25 + 13};
    EXPECT_TRUE(std::equal(ids, ids + 7, want));
    EXPECT_EQ(ids[3], world_zone_from_point(vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(bricks, focus_points_and_grids_without_cells_gather_nothing)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    full_brick_layer layer(3, stream_brick_grid_for(3, world_grid_settings{}, false));
    world_cell_id ids[7];
    for (const vector3& p : {vector3{NaN, 0.0f, 0.0f}, vector3{0.0f, INF, 0.0f}, vector3{0.0f, 0.0f, -INF}}) {
        EXPECT_EQ(layer.gather(p, ids, 7), 0u);
    }
    // Far and huge points reach no cell and convert nothing out of range.
    for (const vector3& p : {vector3{3.0e38f, 0.0f, 0.0f}, vector3{0.0f, 0.0f, -3.0e38f}, vector3{1.0e9f, 0, 1.0e9f}}) {
        EXPECT_EQ(layer.gather(p, ids, 7), 0u);
    }
    stream_brick_grid flat = stream_brick_grid_for(3, world_grid_settings{}, false);
    for (const float size : {0.0f, -320.0f, NaN, INF}) {
        flat.cell.x = size;
        const stream_layer_brick empty(3, flat);
        EXPECT_EQ(empty.cells_in_box(vector3{-100, -100, -100}, vector3{100, 100, 100}, ids, 7), 0u) << size;
    }
}

}  // namespace

TEST_F(bricks, layer_bounds_cover_every_cell_and_names_give_their_cell)
{
    world_grid_settings f3;
    f3.num_zones_x = 3;
    f3.num_zones_z = 3;
    world_grid_derive(&f3);
    for (const world_grid_settings& settings : {world_grid_settings{}, f3}) {
        for (const uint32_t layer : {0u, 3u, 4u}) {
            const stream_layer_brick l(static_cast<uint16_t>(layer), stream_brick_grid_for(layer, settings, false));
            vector3 want_min{INFINITY, INFINITY, INFINITY};
            vector3 want_max{-INFINITY, -INFINITY, -INFINITY};
            for (int32_t r = 0; r < l.grid.rows; ++r) {
                for (int32_t c = 0; c < l.grid.columns; ++c) {
                    vector3 min{};
                    vector3 max{};
                    l.cell_bounds(c, r, &min, &max);
                    want_min =
                        vector3{std::min(want_min.x, min.x), std::min(want_min.y, min.y), std::min(want_min.z, min.z)};
                    want_max =
                        vector3{std::max(want_max.x, max.x), std::max(want_max.y, max.y), std::max(want_max.z, max.z)};
                }
            }
            vector3 min{};
            vector3 max{};
            l.get_bounds(&min, &max);
            EXPECT_FLOAT_EQ(min.x, want_min.x) << "layer " << layer;
            EXPECT_FLOAT_EQ(min.z, want_min.z) << "layer " << layer;
            EXPECT_FLOAT_EQ(max.x, want_max.x) << "layer " << layer;
            EXPECT_FLOAT_EQ(max.z, want_max.z) << "layer " << layer;
        }
    }
    const stream_layer_brick city(3, stream_brick_grid_for(3, f3, false));
    vector3 cell_min{};
    vector3 cell_max{};
    city.cell_bounds(1, 2, &cell_min, &cell_max);
    vector3 min{};
    vector3 max{};
    city.name_bounds("0102^night", &min, &max);
    EXPECT_EQ(min.x, cell_min.x);
    EXPECT_EQ(max.z, cell_max.z);
    for (const char* name : {"01x2", "010", "", static_cast<const char*>(nullptr)}) {
        city.name_bounds(name, &min, &max);
        EXPECT_TRUE(min.x == 0.0f && min.z == 0.0f && max.x == 0.0f && max.z == 0.0f) << (name ? name : "(null)");
    }
}
