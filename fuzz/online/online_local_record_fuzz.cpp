// Random text into the local layer's record reader; a record it takes must
// write back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/online/online_sdk_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static online_local_record record;
    const char* const text = reinterpret_cast<const char*>(data);
    if (!online_local_record_read(text, size, &record)) {
        return 0;
    }
    char again[ONLINE_LOCAL_RECORD_MAX];
    const uint32_t written = online_local_record_write(record, again, sizeof(again));
    if (written != size || std::memcmp(again, text, size) != 0) {
        std::abort();
    }
    return 0;
}
