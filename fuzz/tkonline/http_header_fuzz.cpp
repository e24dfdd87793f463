// The HTTP context's response header line reader over arbitrary bytes, cut
// into lines as libcurl hands them over (each up to and with its LF).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tkonline/http/httpcontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/tk_fuzz_support.h"

using namespace tk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (tk_fuzz_init_arena(), true);
    (void)ready;
    const char* const text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start < size) {
        const void* const lf = std::memchr(text + start, '\n', size - start);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) + 1 : size;
        http::HTTPHeader header;
        if (http::ParseHeaderLine(text + start, end - start, header) == http::HeaderLine::Stored) {
            // A stored value never keeps a CR LF pair and never outgrows its line.
            const uint32_t length = header.value.Length();
            for (uint32_t i = 0; i + 1 < length; ++i) {
                if (header.value.Data()[i] == '\r' && header.value.Data()[i + 1] == '\n') {
                    std::abort();
                }
            }
            if (header.name.Length() + length > end - start) {
                std::abort();
            }
        }
        start = end;
    }
    return 0;
}
