// Random field encodings into dc_read_fields of the test body type: the
// first byte picks the base state, the rest is what a dc_update record
// carries after its header. The state buffers sit between guard bytes that
// must come out untouched, and no decoded float may be a NaN where the base
// held a number (raw floats keep the base's value when not finite).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_fields.h"
#include "game/multi/multi_core/multi_packet.h"
#include "multi/dc_fields_setup.h"

namespace {

constexpr uint32_t GUARD = 32;
constexpr uint8_t GUARD_BYTE = 0xA5;

struct guarded_state {
    uint8_t before[GUARD];
    dc_test_body_state state;
    uint8_t after[GUARD];
};

bool guards_intact(const guarded_state& g)
{
    for (uint32_t i = 0; i < GUARD; ++i) {
        if (g.before[i] != GUARD_BYTE || g.after[i] != GUARD_BYTE) {
            return false;
        }
    }
    return true;
}

bool finite_floats(const dc_test_body_state& s)
{
    const float values[] = {s.position.x,        s.position.y,        s.position.z,         s.orientation.x,
                            s.orientation.y,     s.orientation.z,     s.orientation.w,      s.linear_velocity.x,
                            s.linear_velocity.y, s.linear_velocity.z, s.angular_velocity.x, s.angular_velocity.y,
                            s.angular_velocity.z};
    for (const float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512) {
        return 0;
    }
    const dc_test_body& reg = dc_fields_fuzz::registered_type();
    guarded_state base;
    guarded_state out;
    std::memset(&base, GUARD_BYTE, sizeof base);
    std::memset(&out, GUARD_BYTE, sizeof out);
    base.state = dc_fields_fuzz::base_state(data[0]);
    dc_baseline base_record;
    dc_baseline out_record;
    dc_baseline_init(&base_record, reinterpret_cast<uint8_t*>(&base.state), sizeof(base.state));
    base.state = dc_fields_fuzz::base_state(data[0]);
    base_record.valid_mask = static_cast<int32_t>(reg.block_mask);
    dc_baseline_init(&out_record, reinterpret_cast<uint8_t*>(&out.state), sizeof(out.state));

    multi_packet message{};
    multi_packet_init_reader(&message, data + 1, static_cast<uint32_t>(size - 1), static_cast<uint32_t>(size - 1));
    dc_read_fields(&reg, nullptr, &out_record, &message, &base_record);

    if (!guards_intact(base) || !guards_intact(out) || !finite_floats(out.state) ||
        (out_record.valid_mask & ~static_cast<int32_t>(reg.block_mask)) != 0) {
        std::abort();
    }
    return 0;
}
