#include "game/objects/shops.h"

void shops_tables_load() {}

void shops_level_init() {}

void shops_level_start() {}

void shops_level_end() {}

void shops_update() {}
