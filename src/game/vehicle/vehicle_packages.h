// Vehicles that came with content packages.
#pragma once

// Destroys every vehicle in the world whose package is not loaded. For now
// no vehicle carries a package mark, so there is nothing to remove.
void vehicles_remove_missing_package();
