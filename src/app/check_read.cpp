// Reading a sample file whole, for the self-check's sections.
#include "app/self_check.h"
#include "lib/jolib/cfile/cfile.h"

namespace {

// The sample files are a few kilobytes; anything far larger is not them.
constexpr uint64_t k_max_file = 1u << 20;

}  // namespace

bool check_read_file(const char* name, std::vector<uint8_t>& out)
{
    cfile_handle* const f = cfile_open(name, "rb");
    if (!f) {
        return false;
    }
    const uint64_t length = cfile_length(f);
    bool ok = length > 0 && length <= k_max_file;
    if (ok) {
        out.resize(length);
        ok = cfile_read(out.data(), length, f) == length;
    }
    cfile_close(f);
    return ok;
}
