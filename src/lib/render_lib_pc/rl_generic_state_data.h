// The platform state data block, pooled by the factory (16 blocks). Taking
// a block from an empty pool yields none and counts one renderer overflow.
// It applies its values: the viewport and scissor through a device context,
// everything else as engine constants; and it is written to and read from
// the 204-byte record that the state cache's recording stream begins with
// (little-endian: magic 0x21436587, scissor, tint, vector C, base colour,
// colours D and E, scalars I and J, parameter vectors A and B, vectors F and
// G, the primitive texture ids, material id and draw colour).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "platform/gpu/gpu.h"

constexpr uint32_t RL_GENERIC_STATE_DATA_KEY = 1647069986u;
constexpr int32_t RL_GENERIC_STATE_DATA_BLOCKS = 16;
constexpr uint32_t RL_STATE_DATA_MAGIC = 0x21436587u;
constexpr size_t RL_STATE_DATA_RECORD_BYTES = 204;

class rl_generic_state_data : public rl_pooled<rl_generic_state_data, rl_state_data> {
public:
    static rl_factory_registration& registration();
    // A new pooled block with the fields a clone carries.
    rl_state_data* clone() const override;
};

/// A block with the defaults; null (and one overflow counted) when the pool
/// is empty.
rl_generic_state_data* rl_generic_state_data_create();

/// The viewport of the block: its rectangle and depth range, the range
/// narrowed by the depth offset (1/65536 units) when it is not 0.
void rl_state_data_viewport(const rl_state_data* block, gpu::Viewport* out);
void rl_state_data_apply_viewport(const rl_state_data* block, gpu::DeviceContext* context);
void rl_state_data_apply_scissor(const rl_state_data* block, gpu::DeviceContext* context);
/// Writes the engine constant `id` from the block's fields: 1 vector H, 4
/// parameter vector B, 5 parameter vector A, 6 vector F, 22 vector G (w 0),
/// 37 vector C, 40 and 41 colours D and E (w 1), 42 tint x base colour x
/// both tint factors (alpha without them), 43 and 44 scalars J and K (x
/// only). Other ids write nothing.
void rl_state_data_write_constant(const rl_state_data* block, rl_constant_block* constants, uint32_t id);

/// False, writing nothing, when fewer than 204 bytes remain before
/// `capacity`; else writes the record and advances the position.
bool rl_state_data_write_record(const rl_state_data* block, uint8_t* buffer, size_t* position, size_t capacity);
/// False, reading nothing and leaving the position, when fewer than 204
/// bytes remain before `end` or the magic does not match; else reads the
/// record into the block and advances the position.
bool rl_state_data_read_record(rl_state_data* block, const uint8_t* data, size_t* position, size_t end);
/// Reads the record, then sets the scissor on the context (when given) and
/// writes constants 42, 40, 41, 5, 4, 6, 22 and 43.
bool rl_state_data_replay_record(rl_state_data* block, gpu::DeviceContext* context, rl_constant_block* constants,
                                 const uint8_t* data, size_t* position, size_t end);
