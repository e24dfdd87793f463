// The stores' item-preview flag: the stores set it while an item preview
// draws, and the scene renderer then draws only its category lists (into
// colour target 0 with the main depth, depth writes by entity). Kept below
// the game so that the renderer can read it. Any thread.
#pragma once

bool store_preview_flag();
void store_preview_set_flag(bool on);
