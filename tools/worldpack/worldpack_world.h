// A whole world from one readable description: the world layout file, the
// stream grid, the definitions of every zone's container and the zone
// files with their level meshes, packed into the world's packfiles as the
// game looks for them.
//
// The description is the grid source of worldpack_source.h grown by one
// element per zone, its Content (written into the zone's files):
//
//   <Single>1</Single>                    optional: a single-zone world
//   <Mesh>kiosk01</Mesh>...               the level meshes that exist; a
//                                         placement naming another has none
//   <Zone><Name>0101</Name><Cell>3 0 4 1 1</Cell>
//     <Content>
//       <Type>1</Type>                    the zone headers' type byte
//       <Placement><Key>0x1001</Key><Name>kiosk_a</Name><Mesh>kiosk01</Mesh>
//                  <Position>x y z</Position>
//                  <Orientation>qx qy qz qw</Orientation>  optional
//                  <Flags>0x400</Flags></Placement>        optional
//       <Batch>0 1</Batch>                placement indices of a collision batch
//       <Link>1</Link>                    a placement linked to trigger zones
//       <Water><Centre>x y z</Centre><Half>x y z</Half><Kind>1</Kind></Water>
//       <Fading>1</Fading>                a fading grid of the placements
//       <Ground>x y z x y z x y z x y z</Ground>  the editor ground quad
//       <Parking><Centre>x y z</Centre><Half>x y z</Half></Parking>
//       <Constraint><Kind>1</Kind>       a mover constraint template: 0 hinge,
//                                        1 limited hinge, 2 ragdoll
//         <Params>-0.5 0.5 2</Params>    the kind's numbers (limited hinge: min
//                                        and max angle, friction torque; ragdoll:
//                                        twist min and max, cone max, plane min
//                                        and max, friction torque); none for 0
//         <Breakable>50</Breakable>      optional: breaks past this threshold
//         <Malleable>0.5</Malleable>     optional: bends with this strength
//         <PivotA>x y z</PivotA><RotationA>qx qy qz qw</RotationA>  optional
//         <PivotB>x y z</PivotB><RotationB>qx qy qz qw</RotationB>  frames
//       </Constraint>
//       <Object>...</Object><Handles>...</Handles>  the zone's blob objects
//     </Content></Zone>
//
// The Triggers of the grid source become the trigger definitions of the
// always-loaded zone (the zone whose Cell is in layer 0, its container;
// the zone files are named "awld"): kind 8 for an
// interior ("!"), 9 for a mall ("$").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"
#include "worldpack/worldpack_zone.h"

struct worldpack_world {
    std::string name;
    bool single_zone = false;
    worldpack_grid grid;
    worldpack_layout layout;          // empty: no layout file
    std::vector<std::string> meshes;  // level meshes that exist
    std::vector<worldpack_zone> zones;
};

/// The world's files: packfile images ("<name>.qpf_pc") and loose files,
/// each under the name it is written into the cache folder with.
struct worldpack_world_files {
    std::vector<worldpack_zone_file> packfiles;
    std::vector<worldpack_zone_file> loose;
};

// Reads the description of world `name`. False with a message naming the
// element where reading stopped.
bool worldpack_read_world(const std::string& name, const std::string& text, worldpack_world& out, std::string& error);

// Reads the description file at `path`; the world takes the file's name
// without its extension. False with a message.
bool worldpack_read_world_file(const std::string& path, worldpack_world& out, std::string& error);

// The zone named `name` as the world's files hold it (the always-loaded
// zone named "awld" with the world's trigger definitions); false when the
// world describes no such zone.
bool worldpack_world_zone(const worldpack_world& world, const std::string& name, worldpack_zone& out);

// The registered name of container type `id`; null for none.
const char* worldpack_container_type_name(uint8_t id);

// The container type a zone's container has: by its Cell's layer (0
// always loaded, 1 interior, 2 large interior, 3 zone, 4 high detail), or
// by its name's marker when it has no Cell. 0 for none.
uint8_t worldpack_zone_container_type(const worldpack_world& world, const std::string& zone);

// Writes every file of the world. "<world>_0" (or "<world>~dflt_0" with
// an empty "<world>~dflt" beside it for a single-zone world) holds the grid,
// the container definitions and the zone files with their level meshes;
// "<world>_1" (or "<world>~dflt_1"), the high-detail part, is empty; the
// layout file lies loose. False with a message, and `out` unchanged, for
// anything a reader would refuse.
bool worldpack_write_world(const worldpack_world& world, worldpack_world_files& out, std::string& error);
