// The hash tables keyed by material keys, through which the material
// library recognises equal materials: 20,480 entries with 16-bit links,
// bucket = the key's hash modulo 20,480. A key is a material, which supplies
// its own hash and equality. Not locked: the material library changes them
// on one thread.
#pragma once

#include <cstdint>

#include "lib/jolib/util/hash/hash_table.h"
#include "lib/render_lib/rl_material.h"

constexpr uint32_t RL_MATERIAL_KEY_ENTRIES = 20480;
constexpr uint16_t RL_MATERIAL_KEY_NONE = 0xFFFF;

struct mat_key_wrapper {
    rl_material_base* material;
    friend bool operator==(mat_key_wrapper a, mat_key_wrapper b) { return a.material == b.material; }
};

int hash_mat_key_wrapper(mat_key_wrapper key, int size);

/// Two keys are equal when they are the same record or the materials say so.
struct mat_key_equal {
    static bool equal(mat_key_wrapper a, mat_key_wrapper b)
    {
        return a.material == b.material ||
               (a.material != nullptr && b.material != nullptr && a.material->equals(*b.material));
    }
};

/// The find-or-add of both tables over the engine's fixed hash table.
template <class Table>
class rl_material_key_table_of : public Table {
public:
    // True when the key has an entry (found, or added now).
    bool add(mat_key_wrapper key) override { return find_or_add(key) != RL_MATERIAL_KEY_NONE; }

    /// The entry of an equal key, or a free entry taken for it (linked at
    /// the head of its bucket); 0xffff when the table is full.
    uint16_t find_or_add(mat_key_wrapper key)
    {
        const uint16_t found = this->find(key);
        return found != RL_MATERIAL_KEY_NONE ? found : this->add_index(key);
    }
};

using rl_material_key_table = rl_material_key_table_of<
    hash_table<mat_key_wrapper, hash_mat_key_wrapper, RL_MATERIAL_KEY_ENTRIES, uint16_t, mat_key_equal>>;

/// The table with a value pointer per entry.
class rl_material_key_data_table
    : public rl_material_key_table_of<data_hash_table<mat_key_wrapper, void*, hash_mat_key_wrapper,
                                                      RL_MATERIAL_KEY_ENTRIES, uint16_t, mat_key_equal>> {
public:
    // Finds or adds the key and stores the value of its entry; false (and
    // nothing stored) when the table is full.
    bool set_value(mat_key_wrapper key, void* value)
    {
        const uint16_t entry = find_or_add(key);
        if (entry == RL_MATERIAL_KEY_NONE) {
            return false;
        }
        data[entry] = value;
        return true;
    }
};
