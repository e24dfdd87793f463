// The game's side of telemetry: one call per gameplay event, each building
// the event's payload and handing it to the telemetry client. While
// telemetry is not running an event is dropped.
//
// For now the game never starts the telemetry client, so every event is
// dropped.
#pragma once

// Whether the game's telemetry client runs.
bool telemetry_running();
// The event "achievement" carrying the achievement's name; nothing for a
// null name.
void telemetry_send_achievement(const char* name);
