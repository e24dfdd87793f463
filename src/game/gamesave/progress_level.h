// Progression and save games at level start and end: cribs, unlockables, police
// weapons and progress records. For now only the calls the game core makes
// exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Empties the crib pool and clears its handle. For now nothing.
void crib_pool_level_start();
// Sets its flag and resets its timer. For now nothing.
void cribs_level_start();
// Empties the crib pool, resets the crib and garage records and registers the
// synced handles "server_crib_garage_handle" and "client_crib_garage_handle".
// For now nothing.
void crib_garage_level_start();
// Looks up the weapons "Shotgun-Police" and "Pistol-Police". For now nothing.
void police_weapons_level_start();
// Resets the unlockable records (content packages consulted). For now nothing.
void unlockables_level_start();
// Registers the synced values "cribs", "crib access" and "crib interface
// enabled". For now nothing.
void crib_sync_register();
// Clears its records and tables. For now nothing.
void progress_records_level_start();
// On a co-op client: clears the progress values and takes them over from the
// host records. For now nothing.
void progress_client_level_start();
// Unregisters the synced flag "crib interface enabled". For now nothing.
void crib_interface_sync_unregister();
// Unregisters the synced handles "server_crib_garage_handle" and
// "client_crib_garage_handle" and clears the garage handles. For now nothing.
void crib_garage_sync_unregister();
// Clears a save flag and its value. For now nothing.
void save_flags_clear();
// Applies the sections of a saved game to the level (`restore`: as a load of
// that game). For now nothing.
void save_sections_apply(const void* saved_game, bool restore);
// The restore flag: set while a saved game is being restored into the
// level; the stat steps read it.
void save_restore_pending_set(bool pending);
bool save_restore_pending();
