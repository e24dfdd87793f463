// Script-restricted zones. For now only the calls the game core makes exist,
// and they do nothing. Main thread unless said otherwise.
#pragma once

// Registers the synced flag "script_restricted" and clears two handles. For now
// nothing.
void script_restricted_sync_register();
