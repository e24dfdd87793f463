#include "game/scripting/script_restricted.h"

void script_restricted_sync_register() {}
