// Homies that came with content packages.
#pragma once

// Despawns every homie whose package is not loaded. For now no homie is
// spawned, so there is nothing to remove.
void homies_remove_missing_package();
