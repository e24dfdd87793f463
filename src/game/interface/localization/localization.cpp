#include "game/interface/localization/localization.h"

uint32_t localization_get_crc_of_string(const char16_t*)
{
    return 0;
}

const char16_t* localization_lookup_crc_or_error(uint32_t)
{
    return LOCALIZATION_UNRECOGNIZED_HASH;
}

const char16_t* localization_get_string_w(const char*, const char16_t* fallback)
{
    return fallback;
}
