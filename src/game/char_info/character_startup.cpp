#include "game/char_info/character_startup.h"

void character_assets_enable() {}

void character_assets_enable_2() {}

void decal_info_init() {}

void rig_stream_init() {}

void cloth_sim_stream_init() {}

void decal_slots_init() {}

void anim_combos_load() {}

void color_balance_load() {}

void mesh_variant_contexts_init() {}

void character_types_load() {}

void morph_slots_init() {}

void spawn_info_load() {}

void character_info_load() {}

void palettes_categories_presets_load() {}

void spawn_info_resolve_group_members() {}

void character_info_resolve_rigs() {}

void character_assets_shutdown() {}
