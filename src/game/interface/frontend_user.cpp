#include "game/interface/frontend_user.h"

bool frontend_user_ready()
{
    return true;
}
