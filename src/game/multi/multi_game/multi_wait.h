// The co-op layer's polled waits, as the core ends them. For now no wait is
// ever registered: there is nothing to end.
#pragma once

// Ends every pending wait (each one's done callback runs).
void multi_wait_cancel_all();
