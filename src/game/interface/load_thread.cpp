#include "game/interface/load_thread.h"

bool load_thread_active_elsewhere()
{
    return false;
}
