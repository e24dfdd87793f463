// The co-op core section of the self-check.
#pragma once

#include "app/self_check.h"

/// Opens the UDP transport on a free port of 127.0.0.1, sends a few
/// reliable ordered messages from one connection record to the other over
/// it and reports that each arrived once and in order (giving up within
/// about a second; a port that cannot be bound is a FAILED line). Then
/// starts the co-op core, hosts a LAN session on 127.0.0.1, runs a few
/// network passes and stops the core in its two phases, one line.
void check_coop(check_counter& c);
