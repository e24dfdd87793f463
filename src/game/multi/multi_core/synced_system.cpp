#include "game/multi/multi_core/synced_system.h"

#include "game/multi/multi_core/multi_connection.h"

bool synced_system_member_joined(const synced_system* system, const multi_connection* connection)
{
    if (system == nullptr || connection == nullptr) {
        return false;
    }
    const uint32_t count =
        system->member_count < SYNCED_SYSTEM_MAX_MEMBERS ? system->member_count : SYNCED_SYSTEM_MAX_MEMBERS;
    return connection->index < count && system->members[connection->index].joined != 0;
}
