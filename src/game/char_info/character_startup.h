// The character assets' start-up: definitions, rigs, meshes, morphs, cloth,
// decals and spawn info. For now no table or file is read: the calls exist
// and do nothing. Main thread.
#pragma once

// Sets the first start-up flag of the character assets.
void character_assets_enable();

// Sets the second start-up flag of the character assets.
void character_assets_enable_2();

// Loads the decal info tables and their decal containers.
void decal_info_init();

// Loads the permanent ".rig" files.
void rig_stream_init();

// Loads the cloth simulation files (".sim_pc").
void cloth_sim_stream_init();

// Resets the 256 decal slots.
void decal_slots_init();

// Loads the animation combo tables.
void anim_combos_load();

// Reads char_color_balance.xtbl.
void color_balance_load();

// Sets up the mesh variant slots.
void mesh_variant_contexts_init();

// Reads character_types.xtbl.
void character_types_load();

// Sets up the morph variant slots.
void morph_slots_init();

// Reads spawn_info_categories.xtbl and spawn_info_groups.xtbl.
void spawn_info_load();

// Reads character_definitions.xtbl and character_height.xtbl.
void character_info_load();

// Reads character.xtbl, character_customization_categories.xtbl and
// npc_color_palette.xtbl.
void palettes_categories_presets_load();

// Resolves the members of the spawn info groups.
void spawn_info_resolve_group_members();

// Resolves the root and spine bones of the character rigs.
void character_info_resolve_rigs();

// Releases the character assets at exit. For now nothing.
void character_assets_shutdown();
