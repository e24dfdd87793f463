// A shader: the programs and passes of one technique file, and the
// questions material code asks of it (constant registers, texture slots,
// named passes, option flags). The platform shader answers them from the
// file's image. Read-only once initialised, so any render thread may ask.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

struct rl_shader_image;

/// The keyed tables of a technique file, in file order. Every entry carries
/// a key (the checksum of the parameter's name) and a byte answered by the
/// lookup: a texture's slot, a constant's first register, the register of a
/// third-table parameter. The two constant tables also give each entry's
/// rows and columns.
enum class rl_shader_table : uint8_t { textures, constants, second_constants, third_parameters };

class rl_shader : public rl_base_object {
public:
    virtual bool init(const char* file_name, const rl_shader_image* image) = 0;
    // Binds this shader with the pass of a kind (kind 12: the named pass
    // `argument`) on the calling thread's state manager.
    virtual void select_pass(int32_t kind, int32_t argument) = 0;
    // Entries of a table.
    virtual int32_t table_count(rl_shader_table table) const = 0;
    // The slot or first register of the first entry with the key; -1 when
    // the table has none by the key.
    virtual int32_t table_find(rl_shader_table table, uint32_t key) const = 0;
    // Registers (rows x columns) of a constant of either constant table; -1
    // when none, and for the tables whose entries carry no size.
    virtual int32_t table_entry_size(rl_shader_table table, uint32_t key) const = 0;
    // One past the highest register the constant table uses (at least 1).
    virtual int32_t constant_register_span() const = 0;
    virtual int32_t pass_count() const = 0;
    virtual bool has_pass(int32_t kind, int32_t argument) const = 0;
    // Index among the named passes of the pass carrying the key; -1 none.
    virtual int32_t find_named_pass(uint32_t key) const = 0;
    virtual bool test_option_flag(int32_t bit) const = 0;
};
