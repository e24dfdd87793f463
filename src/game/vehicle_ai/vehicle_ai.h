// Vehicle AI: the drivers of ambient and scripted vehicles. For now only the
// calls the game core makes exist, and they do nothing. Main thread only.
#pragma once

// Start-up (for now nothing).
void vehicle_ai_system_init();
// Level start: clears the count of driven vehicles (for now nothing).
void vehicle_ai_level_init();
// Level start: empties the lock-free request list and refills it with its
// 1,024 entries (for now there are none).
void vehicle_ai_requests_reset();
