#include "game/objects/humans/human.h"

human* human_from_handle(object_handle handle, bool allow_pending)
{
    return static_cast<human*>(object_from_handle(handle, OBJECT_TYPE_HUMAN, allow_pending));
}
