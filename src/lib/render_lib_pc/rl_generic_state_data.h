// The platform state data block, pooled by the factory (16 blocks). Taking
// a block from an empty pool yields none and counts one renderer overflow.
// Records and replay come with the device side.
#pragma once

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_state_data.h"

constexpr uint32_t RL_GENERIC_STATE_DATA_KEY = 1647069986u;
constexpr int32_t RL_GENERIC_STATE_DATA_BLOCKS = 16;

class rl_generic_state_data : public rl_pooled<rl_generic_state_data, rl_state_data> {
public:
    static rl_factory_registration& registration();
    // A new pooled block with the fields a clone carries.
    rl_state_data* clone() const override;
};

/// A block with the defaults; null (and one overflow counted) when the pool
/// is empty.
rl_generic_state_data* rl_generic_state_data_create();
