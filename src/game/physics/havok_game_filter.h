// The game's collision filter: for every pair of collidables, every child of
// a shape collection and every ray the physics world asks whether the two may
// collide. The answer comes from a 128 x 128 layer matrix fixed at start-up,
// the system group in the upper half of each filter word (two things of the
// same non-zero group never collide), and rules about the objects owning the
// bodies. Casts bend the answer through the thread's havok_query_context.
//
// Filter word: layer in bits 0-15 (0-127 exist), system group in bits 16-31
// (0 none; 1-12 fixed by their users; 13 and up handed out here).
//
// Threads: the tests run wherever the world steps or a query runs; after
// start-up the matrix is only read, so they take no lock and allocate
// nothing. The layer setters and new_system_group are main thread only.
#pragma once

#include <cstdint>

#include "platform/physics/physics.h"

class hkpWorldObject;
class physical_object;

// Whole filter words the rules compare against.
constexpr uint32_t HAVOK_FILTER_IDLE = 0x80002;              // layer 2, group 8: collides with layer 0 only
constexpr uint32_t HAVOK_FILTER_LAYER59 = 59;                // passes every word under query flag bit 4
constexpr uint32_t HAVOK_FILTER_PARKED_VEHICLE = 0xC0069;    // a parked vehicle's child of a parking body
constexpr uint32_t HAVOK_FILTER_WATER = 0xC006B;             // water volumes
constexpr uint32_t HAVOK_FILTER_STATIC_COLLISION = 0xC006C;  // static collision
constexpr uint32_t HAVOK_FILTER_DEAD_HUMAN = 0x80007;        // a dead or ragdolling human

constexpr uint32_t HAVOK_LAYER_COUNT = 128;
constexpr uint32_t HAVOK_FIRST_SYSTEM_GROUP = 13;
// 128 rows of 128 bits.
constexpr uint32_t HAVOK_LAYER_MATRIX_WORDS = HAVOK_LAYER_COUNT * HAVOK_LAYER_COUNT / 32;

constexpr uint32_t havok_filter_layer(uint32_t word)
{
    return word & 0xFFFFu;
}
constexpr uint32_t havok_filter_group(uint32_t word)
{
    return word >> 16;
}

class havok_game_filter final : public hkpCollisionFilter {
public:
    // Every layer collides with every layer until the fill.
    havok_game_filter(uint32_t first_system_group, uint32_t* matrix_storage);

    // The pair test.
    bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    // Body A as a whole against child key_b of body B's shape collection.
    bool is_child_collision_enabled(const hkpCollidable& a, const hkpCollidable& b, uint32_t key_b) const override;
    // Two children of two collections: the layer rule on their words only.
    bool is_child_pair_collision_enabled(const hkpCollidable& a, uint32_t key_a, const hkpCollidable& b,
                                         uint32_t key_b) const override;
    bool is_ray_enabled(const hkpWorldRayCastInput& input, const hkpCollidable& b) const override;
    bool is_ray_child_enabled(const hkpWorldRayCastInput& input, const hkpCollidable& b, uint32_t key_b) const override;

    uint32_t first_system_group;
    uint32_t* layer_matrix;
    uint32_t next_system_group;
};

// The static storage the world's filter points at (survives the filter).
uint32_t* havok_layer_matrix_storage();

// The layer rule on two whole filter words: under query flag bit 4 layer 59
// passes; two words of one non-zero group never collide; otherwise the
// matrix bit. A layer of 128 or more (a peer can send one) collides with
// nothing.
bool havok_game_filter_layers_collide(const havok_game_filter& filter, uint32_t a, uint32_t b);
// The start-up fill of the matrix (once, right after the world exists).
void havok_game_filter_init_layers(havok_game_filter& filter);
// Clears (a, p) and (p, a) for every p from 1 to 127; layer 0 keeps them.
void havok_game_filter_disable_layer(havok_game_filter& filter, uint32_t a);
void havok_game_filter_enable_pair(havok_game_filter& filter, uint32_t a, uint32_t b);
// Row and column a become those of b for p from 1 to 127.
void havok_game_filter_copy_layer(havok_game_filter& filter, uint32_t a, uint32_t b);
// A fresh system group (13 and up); wraps from 65,535 back to the first and
// may then hand out a group still in use.
uint32_t havok_game_filter_new_system_group(havok_game_filter& filter);

// The callback step shared by the pair and ray tests, for world object
// `object` owned by `owner` (either may be null). False when the thread's
// cast has no callback (undecided); else true with the answer in *collide.
bool havok_game_filter_query_callback(const hkpWorldObject* object, const physical_object* owner, bool* collide);
