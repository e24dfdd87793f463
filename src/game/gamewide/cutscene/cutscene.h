// Cutscene playback, as the game core and the object model see it. For now
// no cutscene ever plays: the queries answer "none", the abort has nothing
// to stop, and the object model's vetoes come from a state that tests set.
#pragma once

class ebn_object;

/// Loads the cutscene tables at the world load. For now there are none.
void cutscene_table_load();

/// True while a cutscene is loaded or playing.
bool cutscene_is_active();
/// True while a cutscene plays (its state 10-13).
bool cutscene_is_playing();
/// True once a cutscene has started to end.
bool cutscene_is_ending();
/// Stops a cutscene early; from_partner is set when the co-op partner asked.
void cutscene_abort(bool from_partner = false);

/// True while a cutscene runs (objects may not change what it shows).
bool cutscene_is_in_progress();
/// Non-zero when the running cutscene needs the object.
int cutscene_uses_object(const ebn_object* object);
/// Whether a vehicle hidden for the cutscene may be shown again.
bool cutscene_allows_vehicle_show();

/// What the object-model queries answer while no playback exists: a
/// cutscene in progress, the one object it uses, and whether vehicles may
/// be shown. The default state has no cutscene.
struct cutscene_object_state {
    bool in_progress = false;
    const ebn_object* used_object = nullptr;
    bool allows_vehicle_show = true;
};
void cutscene_set_object_state(const cutscene_object_state& state);

/// What cutscene_is_active and cutscene_is_playing answer while no playback
/// exists (tests); both false at start.
void cutscene_set_playback_state(bool active, bool playing);
