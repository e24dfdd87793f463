#include "game/interface/ingame/ingame_startup.h"

void phone_contacts_load() {}

void gang_customization_load() {}

void dialog_boxes_shutdown() {}
