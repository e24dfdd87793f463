#include "game/gamewide/peg_packages.h"

#include <cstddef>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"

namespace {

constexpr size_t PEG_PACKAGE_PATH_SIZE = 256;

}  // namespace

bool peg_package_load(const char* name, v_allocator* pool_pair)
{
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    if (peg_file_find(name) != nullptr) {
        return true;
    }
    char cpu[PEG_PACKAGE_PATH_SIZE];
    char gpu[PEG_PACKAGE_PATH_SIZE];
    if (pool_pair == nullptr || !path_set_extension(cpu, sizeof cpu, name, ".cpeg_pc") ||
        !path_set_extension(gpu, sizeof gpu, name, ".gpeg_pc")) {
        return false;
    }
    // Both halves are required: a description without its pixels is no use.
    if (!cfile_exists(cpu) || !cfile_exists(gpu)) {
        return false;
    }
    return peg_load(cpu, pool_pair, true);
}
