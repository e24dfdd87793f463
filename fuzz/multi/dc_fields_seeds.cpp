// Writes field encodings with dc_write_fields for pairs of test body states
// (every field changed, small moves, the raw fallbacks): the seed corpus of
// the field-decoding fuzz target. Each seed's first byte names the base.
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_fields.h"
#include "game/multi/multi_core/multi_packet.h"
#include "multi/dc_fields_setup.h"

namespace {

std::vector<uint8_t> encode(uint32_t base_index, const dc_test_body_state& target)
{
    dc_test_body& reg = dc_fields_fuzz::registered_type();
    dc_test_body_state base{};
    dc_test_body_state current{};
    dc_test_body_state written{};
    dc_baseline base_record;
    dc_baseline current_record;
    dc_baseline out_record;
    dc_baseline_init(&base_record, reinterpret_cast<uint8_t*>(&base), sizeof(base));
    dc_baseline_init(&current_record, reinterpret_cast<uint8_t*>(&current), sizeof(current));
    dc_baseline_init(&out_record, reinterpret_cast<uint8_t*>(&written), sizeof(written));
    base = dc_fields_fuzz::base_state(base_index);
    current = target;

    dc_update_candidate candidate;
    dc_candidate_init(&candidate, nullptr, &current_record, &base_record);
    dc_choose_compressors(&reg, &candidate);
    dc_fit_fields(&reg, &candidate, 0, 4096);
    uint8_t wire[512] = {};
    multi_packet message{};
    bitstream_init(&message.stream, wire, sizeof wire, 0);
    dc_write_fields(&reg, &out_record, &message, &candidate);
    std::vector<uint8_t> seed{static_cast<uint8_t>(base_index)};
    seed.insert(seed.end(), wire, wire + message.stream.write_byte_count);
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = true;
    uint32_t count = 0;
    for (uint32_t b = 0; b < dc_fields_fuzz::BASE_COUNT; ++b) {
        dc_test_body_state small = dc_fields_fuzz::base_state(b);
        small.position.x += 0.3f;
        small.linear_velocity.y -= 0.7f;
        small.hit_points += 1;
        dc_test_body_state flags_only = dc_fields_fuzz::base_state(b);
        flags_only.flags ^= 1;
        const dc_test_body_state targets[] = {dc_fields_fuzz::base_state(b + 1), dc_fields_fuzz::base_state(b + 2),
                                              small, flags_only};
        for (const dc_test_body_state& t : targets) {
            ok &= write_seed(*folder, "fields_" + std::to_string(count++) + ".bin", encode(b, t));
        }
    }
    return ok ? 0 : 1;
}
