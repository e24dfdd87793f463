#include "game/objects/object_types.h"

#include "game/objects/base_object.h"
#include "game/objects/dirty_update.h"
#include "game/objects/interior_volume.h"
#include "game/objects/object_factory.h"
#include "game/objects/object_placeholders.h"

// One factory record per row of object_type_rows, registered in id order
// before the world exists. Abstract types use the base record.

namespace {

const object_type_row& row(uint8_t id)
{
    return object_type_rows[id];
}

object_instantiator g_ebn_object_type(row(0).id, row(0).parent, row(0).name);
object_instantiator g_base_object_type(row(1).id, row(1).parent, row(1).name);
object_instantiator g_resource_object_type(row(2).id, row(2).parent, row(2).name);
object_instantiator g_physical_object_type(row(3).id, row(3).parent, row(3).name);
concrete_instantiator<cover_node> g_cover_node_type(row(4));
concrete_instantiator<general_mover> g_general_mover_type(row(5));
concrete_instantiator<projectile> g_projectile_type(row(6));
concrete_instantiator<vehicle> g_vehicle_type(row(7));
concrete_instantiator<effect_object> g_effect_object_type(row(8));
concrete_instantiator<trigger_volume> g_trigger_volume_type(row(9));
concrete_instantiator<object_debris> g_object_debris_type(row(10));
concrete_instantiator<brass> g_brass_type(row(11));
concrete_instantiator<detour_hull> g_detour_hull_type(row(12));
concrete_instantiator<climbable_spline> g_climbable_spline_type(row(13));
concrete_instantiator<hood> g_hood_type(row(14));
concrete_instantiator<district> g_district_type(row(15));
concrete_instantiator<navpoint_path> g_navpoint_path_type(row(16));
concrete_instantiator<scripted_path> g_scripted_path_type(row(17));
concrete_instantiator<parking_spot> g_parking_spot_type(row(18));
concrete_instantiator<spawn_region> g_spawn_region_type(row(19));
concrete_instantiator<level_respawn> g_level_respawn_type(row(20));
concrete_instantiator<interior_volume> g_interior_volume_type(row(21));
concrete_instantiator<light_vis_volume> g_light_vis_volume_type(row(22));
concrete_instantiator<shop_object> g_shop_object_type(row(23));
concrete_instantiator<vfx_volume> g_vfx_volume_type(row(24));
concrete_instantiator<city_takeover_region> g_city_takeover_region_type(row(25));
concrete_instantiator<object_rig> g_object_rig_type(row(26));
concrete_instantiator<door> g_door_type(row(27));
concrete_instantiator<garage_info> g_garage_info_type(row(28));
concrete_instantiator<crib> g_crib_type(row(29));
concrete_instantiator<item> g_item_type(row(30));
concrete_instantiator<weapon> g_weapon_type(row(31));
object_instantiator g_human_type(row(32).id, row(32).parent, row(32).name);
concrete_instantiator<player> g_player_type(row(33));
concrete_instantiator<npc> g_npc_type(row(34));
object_instantiator g_script_peered_type(row(35).id, row(35).parent, row(35).name);
object_instantiator g_script_group_object_type(row(36).id, row(36).parent, row(36).name);
concrete_instantiator<script_group> g_script_group_type(row(37));
concrete_instantiator<script_interior> g_script_interior_type(row(38));
concrete_instantiator<script_item> g_script_item_type(row(39));
concrete_instantiator<script_mover> g_script_mover_type(row(40));
concrete_instantiator<navpoint> g_navpoint_type(row(41));
concrete_instantiator<script_npc> g_script_npc_type(row(42));
concrete_instantiator<script_vehicle> g_script_vehicle_type(row(43));
concrete_instantiator<roadblock> g_roadblock_type(row(44));
concrete_instantiator<damage_region> g_damage_region_type(row(45));
concrete_instantiator<level_light> g_level_light_type(row(46));
concrete_instantiator<action_node_group> g_action_node_group_type(row(47));
concrete_instantiator<action_node> g_action_node_type(row(48));
concrete_instantiator<audio_emitter> g_audio_emitter_type(row(49));
object_instantiator g_mission_info_type(row(50).id, row(50).parent, row(50).name);
concrete_instantiator<scripted_mission_start> g_scripted_mission_start_type(row(51));
concrete_instantiator<activity_start> g_activity_start_type(row(52));
concrete_instantiator<silent_mission_start> g_silent_mission_start_type(row(53));
concrete_instantiator<cutscene_slate_obj> g_cutscene_slate_obj_type(row(54));
concrete_instantiator<flashpoint> g_flashpoint_type(row(55));
concrete_instantiator<survival> g_survival_type(row(56));
concrete_instantiator<photo_op> g_photo_op_type(row(57));
concrete_instantiator<object_tree> g_object_tree_type(row(58));
concrete_instantiator<occluder> g_occluder_type(row(59));
concrete_instantiator<script_light_group> g_script_light_group_type(row(60));
concrete_instantiator<light_list> g_light_list_type(row(61));
concrete_instantiator<cubemap_source> g_cubemap_source_type(row(62));

object_instantiator* const g_type_records[OBJECT_TYPE_COUNT] = {
    &g_ebn_object_type,
    &g_base_object_type,
    &g_resource_object_type,
    &g_physical_object_type,
    &g_cover_node_type,
    &g_general_mover_type,
    &g_projectile_type,
    &g_vehicle_type,
    &g_effect_object_type,
    &g_trigger_volume_type,
    &g_object_debris_type,
    &g_brass_type,
    &g_detour_hull_type,
    &g_climbable_spline_type,
    &g_hood_type,
    &g_district_type,
    &g_navpoint_path_type,
    &g_scripted_path_type,
    &g_parking_spot_type,
    &g_spawn_region_type,
    &g_level_respawn_type,
    &g_interior_volume_type,
    &g_light_vis_volume_type,
    &g_shop_object_type,
    &g_vfx_volume_type,
    &g_city_takeover_region_type,
    &g_object_rig_type,
    &g_door_type,
    &g_garage_info_type,
    &g_crib_type,
    &g_item_type,
    &g_weapon_type,
    &g_human_type,
    &g_player_type,
    &g_npc_type,
    &g_script_peered_type,
    &g_script_group_object_type,
    &g_script_group_type,
    &g_script_interior_type,
    &g_script_item_type,
    &g_script_mover_type,
    &g_navpoint_type,
    &g_script_npc_type,
    &g_script_vehicle_type,
    &g_roadblock_type,
    &g_damage_region_type,
    &g_level_light_type,
    &g_action_node_group_type,
    &g_action_node_type,
    &g_audio_emitter_type,
    &g_mission_info_type,
    &g_scripted_mission_start_type,
    &g_activity_start_type,
    &g_silent_mission_start_type,
    &g_cutscene_slate_obj_type,
    &g_flashpoint_type,
    &g_survival_type,
    &g_photo_op_type,
    &g_object_tree_type,
    &g_occluder_type,
    &g_script_light_group_type,
    &g_light_list_type,
    &g_cubemap_source_type,
};

// The update_visuals processors of the types that have one.
dirty_update_impl<general_mover, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_general_mover_dirty(
    &g_general_mover_type);
dirty_update_impl<vehicle, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_vehicle_dirty(&g_vehicle_type);
dirty_update_impl<object_debris, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_object_debris_dirty(
    &g_object_debris_type);
dirty_update_impl<brass, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_brass_dirty(&g_brass_type);
dirty_update_impl<object_rig, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_object_rig_dirty(&g_object_rig_type);
dirty_update_impl<door, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_door_dirty(&g_door_type);
dirty_update_impl<level_light, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_level_light_dirty(
    &g_level_light_type);
dirty_update_impl<object_tree, &base_object::update_visuals, OBJECT_TYPE_COUNT> g_object_tree_dirty(
    &g_object_tree_type);

bool register_all()
{
    for (object_instantiator* const record : g_type_records) {
        object_type_register(record);
    }
    object_type_dirty_table[general_mover::TYPE_ID] = &g_general_mover_dirty;
    object_type_dirty_table[vehicle::TYPE_ID] = &g_vehicle_dirty;
    object_type_dirty_table[object_debris::TYPE_ID] = &g_object_debris_dirty;
    object_type_dirty_table[brass::TYPE_ID] = &g_brass_dirty;
    object_type_dirty_table[object_rig::TYPE_ID] = &g_object_rig_dirty;
    object_type_dirty_table[door::TYPE_ID] = &g_door_dirty;
    object_type_dirty_table[level_light::TYPE_ID] = &g_level_light_dirty;
    object_type_dirty_table[object_tree::TYPE_ID] = &g_object_tree_dirty;
    return true;
}

const bool g_types_registered = register_all();

}  // namespace

uint32_t object_types_registered()
{
    uint32_t count = 0;
    for (uint32_t id = 0; g_types_registered && id < OBJECT_TYPE_COUNT; ++id) {
        count += object_type_table[id] == g_type_records[id] ? 1 : 0;
    }
    return count;
}

void object_types_teardown_pools()
{
    for (object_instantiator* const record : g_type_records) {
        if (!record->is_abstract()) {
            record->allocate_pool(nullptr);
        }
    }
}
