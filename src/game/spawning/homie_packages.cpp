#include "game/spawning/homie_packages.h"

void homies_remove_missing_package() {}
