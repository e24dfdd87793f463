// Readable sources of world content, in the project's table dialect (.xtbl,
// read through lib/jolib/parse/xml_table.h).
//
// A blob source: one Object per record and the handle list:
//
//   <root><Table>
//     <Object>
//       <Class>navpoint</Class>            class name (its checksum is stored)
//       <Handle>0x0000000100000002</Handle> decimal or 0x hexadecimal, not 0
//       <Parent>0x0000000100000001</Parent> optional
//       <Name>gate_02</Name>               optional, stored as the name entry
//       <Property><Key>k</Key><Text>words</Text></Property>
//       <Property><Key>k</Key><Bytes>0a ff 10</Bytes></Property>      data
//       <Property><Key>k</Key><Floats>1 2.5</Floats></Property>       data
//       <Property><Key>k</Key><Position>x y z</Position></Property>
//       <Property><Key>k</Key><Position>x y z</Position>
//                 <Orientation>qx qy qz qw</Orientation></Property>
//     </Object>
//     <Handles><Handle>0x...</Handle>...</Handles>   destroyed with the owner
//   </Table></root>
//
// A grid source (the zone grid of a world, which the world layout, grid and
// zone writers turn into their formats):
//
//   <Grid><Zone_Width>320</Zone_Width><Zone_Height>280</Zone_Height>
//         <Num_Zones_X>3</Num_Zones_X><Num_Zones_Z>3</Num_Zones_Z>
//         <Max_City_X>..</Max_City_X><Max_City_Y>..</Max_City_Y>
//         <Max_City_Z>..</Max_City_Z></Grid>
//   <Zone><Name>0101</Name></Zone>                 one per zone (variants too)
//   <Zone><Name>0101^night</Name>                  a zone in the stream grid:
//         <Cell>3 0 4 1 1</Cell>                   layer, table, entry, column, row
//         <Slot>1</Slot>                           optional; none: the next free
//         <Package>dlc1</Package></Zone>           optional; none: the base game
//   <Trigger><Name>int01!</Name><Min>x y z</Min><Max>x y z</Max>
//            <Depends>0101</Depends>...</Trigger>
//
// A layout source: the world layout file's keys that the world gives, under
// their file names, in any order (the layout writer keeps it):
//
//   <Layout><zone_width>320</zone_width>...<max_city_z>..</max_city_z></Layout>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/util/math/math_types.h"
#include "worldpack/worldpack_write.h"

struct worldpack_trigger {
    std::string name;
    vector3 min{0.0f, 0.0f, 0.0f};
    vector3 max{0.0f, 0.0f, 0.0f};
    std::vector<std::string> depends;  // zone names
};

/// A zone's place in the stream grid; its name is its container's.
struct worldpack_grid_cell {
    std::string zone;
    std::string package;  // "" for the base game
    uint16_t layer = 0;
    uint16_t table = 0;
    uint16_t entry = 0;
    uint8_t column = 0;
    uint8_t row = 0;
    uint16_t slot = 0xFFFF;
};

struct worldpack_grid {
    float zone_width = 0.0f;
    float zone_height = 0.0f;
    int32_t columns = 0;
    int32_t rows = 0;
    float max_city_x = 0.0f;
    float max_city_y = 0.0f;
    float max_city_z = 0.0f;
    std::vector<std::string> zones;
    std::vector<worldpack_trigger> triggers;
    std::vector<worldpack_grid_cell> cells;  // the zones with a Cell
};

// False with a message naming the element where reading stopped.
bool worldpack_read_blob(const std::string& text, worldpack_blob& out, std::string& error);
bool worldpack_read_grid(const std::string& text, worldpack_grid& out, std::string& error);
// The stream grid of one package ("" the base game) from the grid's cells:
// a block per layer from 0 to the highest, a table per table index, a record
// per entry with the zones of its cells in source order. False with a
// message when the package has no cell.
bool worldpack_stream_grid_of(const worldpack_grid& grid, const std::string& package, worldpack_stream_grid& out,
                              std::string& error);
// The Layout element's keys in the file's order; false without a Layout.
bool worldpack_read_layout(const std::string& text, worldpack_layout& out, std::string& error);
