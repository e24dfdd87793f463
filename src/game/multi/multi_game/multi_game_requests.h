// The co-op game layer's queued request (joining, hosting and the like), as
// the network layer drives it. For now the layer queues no request: there
// is nothing to end or to start.
#pragma once

// Ends the pending request, calling its completion when one is pending, and
// clears the request records. Called by the network start.
void multi_game_reset_request();
// Once per pass: starts the queued request when the online user is logged
// in and no request runs. Called by the network tick.
void multi_game_tick();
