// The world's per-pass and frame steps as the in-game state and the gameplay
// driver call them. For now the world does not stream in game: they do
// nothing. Main thread.
#pragma once

// World streaming locks (for now nothing).
void streaming_locks_update();
// The world (for now nothing).
void world_update();
// Hands the local player's focus to the world streaming (for now nothing).
void world_set_focus();
// The world's per-pass step after the driver (for now nothing).
void world_pass_update();
// Tells the world whether the screen is faded in (for now nothing).
void world_faded_in_set(bool faded_in);
// Whether the zones around the player are loaded (for now never).
bool world_ambient_zones_loaded();
// The world streaming's frame side (for now nothing).
void world_stream_frame();
// The world's frame step (for now nothing).
void world_frame();
// The world's render-side frame step (for now nothing).
void world_render_frame();
// Applies the frame's visibility: the zones' shown state, their LOD values
// and the pending visual changes (for now the world does not stream in game:
// nothing).
void visibility_apply();
