// Characters that came with content packages.
#pragma once

// Destroys every character in the world whose package is not loaded. For
// now no character carries a package mark, so there is nothing to remove.
void characters_remove_missing_package();
