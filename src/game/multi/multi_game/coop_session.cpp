#include "game/multi/multi_game/coop_session.h"

void coop_member_removed(multi_session*) {}

void coop_session_end_notice(int32_t) {}

void coop_session_kind_report(int32_t, bool) {}
