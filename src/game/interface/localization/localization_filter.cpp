#include "game/interface/localization/localization_filter.h"

bool localization_filter_string(char16_t* destination, uint32_t capacity, const char16_t* source, int32_t)
{
    if (destination == nullptr || capacity == 0) {
        return false;
    }
    uint32_t i = 0;
    for (; source != nullptr && source[i] != 0 && i + 1 < capacity; ++i) {
        destination[i] = source[i];
    }
    destination[i] = 0;
    return false;
}
