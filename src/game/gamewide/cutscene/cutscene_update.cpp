#include "game/gamewide/cutscene/cutscene_update.h"

void cutscene_update() {}

void cutscene_frame() {}
