#include "lib/jolib/util/hash/rand_table.h"

namespace {

// The shared table as it stands after load: a never-seeded generator that
// filled the values from its default seed 5489. Computed by the compiler so
// that no initialisation order can expose an empty table.
constexpr rand_table make_load_time_table()
{
    rand_table table{};
    table.generator.mt_index = MT19937_UNSEEDED;
    rand_table_reseed(&table, 0);
    return table;
}

}  // namespace

constinit rand_table rand_shared_table = make_load_time_table();
