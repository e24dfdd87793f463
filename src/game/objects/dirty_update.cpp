#include "game/objects/dirty_update.h"

#include "game/objects/base_object.h"
#include "lib/jolib/util/debug/call_trace.h"

dirty_update_base<base_object>* object_type_dirty_table[OBJECT_TYPE_COUNT] = {};

namespace {

constexpr dirty_byte_tables make_byte_tables()
{
    dirty_byte_tables t{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint8_t n = 0;
        for (uint32_t bit = 8; bit-- > 0;) {
            if (((value >> bit) & 1u) != 0) {
                for (uint32_t byte = 0; byte < 4; ++byte) {
                    t.positions[byte][value][n] = static_cast<uint16_t>(8 * byte + bit);
                }
                ++n;
            }
        }
        t.counts[value] = n;
    }
    return t;
}

}  // namespace

constinit const dirty_byte_tables g_dirty_byte_tables = make_byte_tables();

void object_dirty_process_all()
{
    call_trace_append("object_dirty_process_all");
    for (dirty_update_base<base_object>* const processor : object_type_dirty_table) {
        if (processor != nullptr) {
            processor->process_marked();
        }
    }
}
