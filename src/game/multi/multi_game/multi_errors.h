// The co-op error report: why a join failed or a session was left, kept
// for the front end to show. For now no dialog exists: the report is only
// recorded and read back.
#pragma once

#include <cstdint>

// Records the kind: errors only escalate (a kind at or below the pending
// one is ignored), 0 clears the report, and 11 (the online connection was
// lost) is ignored while the report belongs to a LAN session.
void multi_report_error(int32_t kind);
// The pending kind, 0 for none.
int32_t multi_error_pending();
