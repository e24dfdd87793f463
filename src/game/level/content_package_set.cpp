#include "game/level/content_package_set.h"

#include "game/level/package_manager.h"

void content_packages_loaded_set(uint8_t out[32])
{
    package_mounted_mask(out);
}
