// Cutscene playback, as the game core sees it. For now no cutscene ever
// plays: the queries answer "none" and the abort has nothing to stop.
#pragma once

/// True while a cutscene is loaded or playing.
bool cutscene_is_active();
/// True once a cutscene has started to end.
bool cutscene_is_ending();
/// Stops a cutscene early; from_partner is set when the co-op partner asked.
void cutscene_abort(bool from_partner = false);
