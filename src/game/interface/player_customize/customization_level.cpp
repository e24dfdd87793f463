#include "game/interface/player_customize/customization_level.h"

void customization_slots_level_start() {}

void customization_level_start() {}

void customization_lists_level_start() {}

void store_character_sync_register() {}

void clothing_lists_level_start() {}

void customization_slots_reset(int32_t /*slot*/, bool /*refresh*/) {}

void store_character_sync_unregister() {}

void customization_lists_level_end() {}

void customization_apply_to_player(player* /*target*/, void (* /*done*/)(), bool /*keep_current*/) {}
