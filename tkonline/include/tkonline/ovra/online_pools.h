// The online library's memory as the game hands it over at start-up.
#pragma once

/// Sets up the online library's four allocation tables in the "permanent"
/// pool. For now the library takes its memory from the heap: nothing to do.
void online_pools_init();
