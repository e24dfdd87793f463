#include "game/gameplay/activities/activities_startup.h"

void activity_personas_load() {}

void activity_fraud_init() {}
