#include "game/char_info/character_packages.h"

void characters_remove_missing_package() {}
