// The activities' start-up. For now no table is read: the calls exist and
// do nothing. Main thread.
#pragma once

// Reads activity_player_persona_replacement.xtbl.
void activity_personas_load();

// Sets up the insurance-fraud activity.
void activity_fraud_init();
