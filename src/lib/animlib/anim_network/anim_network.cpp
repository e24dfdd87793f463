#include "lib/animlib/anim_network/anim_network.h"

void anim_network_init() {}

void anim_system_shutdown() {}
