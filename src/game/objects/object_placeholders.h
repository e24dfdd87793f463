// Placeholder classes: every type of the object table whose own class is
// not built yet, derived from the class its type's parent names, so that
// its pool, capacity, memory size, is-a set and class checksum are real now.
// Each keeps its index in the world's list of its own type id. The work that
// builds a class replaces its line here (and its registration line) with
// the real class. Movers, projectiles, vehicles and humans have their own
// headers: they carry the fields the physics reads; so do parking spots and
// navpoints.
#pragma once

#include "game/objects/general_movers.h"
#include "game/objects/humans/human.h"
#include "game/objects/listed_object.h"
#include "game/objects/navpoint.h"
#include "game/objects/parking_spot.h"
#include "game/objects/physical_object.h"
#include "game/objects/projectiles.h"
#include "game/vehicle/vehicle.h"

class cover_node : public listed_object<ebn_object, 4> {};
class effect_object : public listed_object<physical_object, 8> {};
class trigger_volume : public listed_object<base_object, 9> {};
class object_debris : public listed_object<physical_object, 10> {};
class brass : public listed_object<physical_object, 11> {};
class detour_hull : public listed_object<base_object, 12> {};
class climbable_spline : public listed_object<ebn_object, 13> {};
class hood : public listed_object<ebn_object, 14> {};
class district : public listed_object<base_object, 15> {};
class navpoint_path : public listed_object<ebn_object, 16> {};
class scripted_path : public listed_object<ebn_object, 17> {};
class spawn_region : public listed_object<base_object, 19> {};
class level_respawn : public listed_object<base_object, 20> {};
class light_vis_volume : public listed_object<ebn_object, 22> {};
class shop_object : public listed_object<base_object, 23> {};
class vfx_volume : public listed_object<ebn_object, 24> {};
class city_takeover_region : public listed_object<ebn_object, 25> {};
class object_rig : public listed_object<base_object, 26> {};
class door : public listed_object<base_object, 27> {};
class garage_info : public listed_object<base_object, 28> {};
class crib : public listed_object<base_object, 29> {};
class item : public listed_object<physical_object, 30> {};
class weapon : public listed_object<item, 31> {};
class player : public listed_object<human, 33> {};
class npc : public listed_object<human, 34> {};
class script_peered : public listed_object<base_object, 35> {};          // abstract: no pool
class script_group_object : public listed_object<script_peered, 36> {};  // abstract: no pool
class script_group : public listed_object<ebn_object, 37> {};
class script_interior : public listed_object<script_peered, 38> {};
class script_item : public listed_object<script_group_object, 39> {};
class script_mover : public listed_object<script_peered, 40> {};
class script_npc : public listed_object<script_group_object, 42> {};
class script_vehicle : public listed_object<script_group_object, 43> {};
class roadblock : public listed_object<base_object, 44> {};
class damage_region : public listed_object<base_object, 45> {};
class level_light : public listed_object<base_object, 46> {};
class action_node_group : public listed_object<base_object, 47> {};
class action_node : public listed_object<base_object, 48> {};
class audio_emitter : public listed_object<base_object, 49> {};
class mission_info : public listed_object<base_object, 50> {};  // abstract: no pool
class scripted_mission_start : public listed_object<mission_info, 51> {};
class activity_start : public listed_object<mission_info, 52> {};
class silent_mission_start : public listed_object<mission_info, 53> {};
class cutscene_slate_obj : public listed_object<base_object, 54> {};
class flashpoint : public listed_object<base_object, 55> {};
class survival : public listed_object<base_object, 56> {};
class photo_op : public listed_object<base_object, 57> {};
class object_tree : public listed_object<physical_object, 58> {};
class occluder : public listed_object<base_object, 59> {};
class script_light_group : public listed_object<ebn_object, 60> {};
class light_list : public listed_object<ebn_object, 61> {};
class cubemap_source : public listed_object<base_object, 62> {};
