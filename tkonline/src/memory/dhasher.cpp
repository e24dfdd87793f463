#include "tkonline/memory/utilities/dhasher.h"

namespace tk::utilities {

uint64_t DHasher::Hash(const DString& String)
{
    if (!TK_ASSERT_TEXT(String.IsValid(), "String.IsValid()", "tk::utilities::DHasher::Hash",
                        "tkonline/include/memory/utilities/dhasher.h", "Invalid item")) {
        return kStringSeed;
    }
    uint32_t length = String.Length();
    if (length == UINT32_MAX) {
        length = DString::Measure(String.Data());
    }
    return HashBytes(String.Data(), length);
}

}  // namespace tk::utilities
