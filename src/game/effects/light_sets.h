// The light sets that scripted scenes switch on. For now no set is loaded.
// Main thread.
#pragma once

// Hands the lights of the enabled entries to the frame's light list, then
// updates the ambient override from their grids, once a frame (for now no
// set: nothing).
void light_sets_submit_lights();
