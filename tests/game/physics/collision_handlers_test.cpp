// The collision handler registry: every registration of the game's list in
// its table, slot and half; classes shared by weapon and item, and by human,
// player and npc; a later registration replacing an earlier one.
#include "game/physics/collision_handlers.h"

#include <gtest/gtest.h>

#include "game/objects/object_handle.h"
#include "game/physics/mover_collision.h"
#include "game/physics/object_collision.h"
#include "game/physics/ragdoll/ragdoll.h"
#include "game/physics/vehicle_collision.h"
#include "game/physics/vehicle_contacts.h"

namespace {

constexpr uint32_t NONE = OBJECT_TYPE_NONE;

enum kind { OBJECT, POINT, PAIR, BEGIN, END, MASS };

struct registration {
    int number;
    kind what;
    uint32_t a;
    uint32_t b;
    const void* handler;
    const void* filter;
};

template <class F>
const void* fn(F* f)
{
    return reinterpret_cast<const void*>(f);
}

// The game's list of registrations, transcribed once from the registry's
// table. Where two registrations share a slot and half, the later one is
// what the table holds (none of the list does).
const registration k_list[] = {
    {1, OBJECT, 6, 0, fn(collide_projectile), nullptr},
    {2, POINT, 5, 0, fn(contact_point_mover), nullptr},
    {3, OBJECT, 5, 0, fn(collide_mover), nullptr},
    {4, PAIR, 5, 5, fn(collide_mover_mover), nullptr},
    {5, PAIR, 5, NONE, fn(collide_mover_world), nullptr},
    {6, END, 5, NONE, fn(contact_mover_world_end), nullptr},
    {7, OBJECT, 30, 0, fn(collide_item), nullptr},
    {8, OBJECT, 31, 0, fn(collide_item), nullptr},
    {9, PAIR, 30, 7, fn(collide_item_vehicle), nullptr},
    {10, PAIR, 7, 7, fn(collide_vehicle_vehicle), nullptr},
    {11, PAIR, 7, NONE, fn(collide_vehicle_world), nullptr},
    {12, PAIR, 7, 58, fn(collide_vehicle_tree), nullptr},
    {13, PAIR, 7, 5, fn(collide_vehicle_mover), nullptr},
    {14, OBJECT, 7, 0, fn(collide_vehicle), nullptr},
    {15, POINT, 7, 0, fn(contact_point_vehicle), nullptr},
    {16, END, 7, NONE, fn(contact_vehicle_world), nullptr},
    {17, BEGIN, 7, NONE, fn(contact_vehicle_world), fn(contact_vehicle_world_filter)},
    {18, BEGIN, 7, 58, fn(collision_empty_contact_handler), nullptr},
    {19, END, 7, 5, fn(contact_vehicle_mover), nullptr},
    {20, BEGIN, 7, 5, fn(contact_vehicle_mover), nullptr},
    {21, BEGIN, 7, 7, fn(contact_vehicle_vehicle), fn(contact_vehicle_vehicle_filter)},
    {22, END, 7, 7, fn(contact_vehicle_vehicle), nullptr},
    {23, BEGIN, 7, 32, fn(contact_vehicle_human), nullptr},
    {24, MASS, 7, 7, fn(mass_vehicle_vehicle), nullptr},
    {25, MASS, 7, 5, fn(mass_vehicle_mover), nullptr},
    {26, MASS, 7, 34, fn(mass_vehicle_human), nullptr},
    {27, OBJECT, 32, 0, fn(ragdoll_hurt), nullptr},
    {28, OBJECT, 34, 0, fn(ragdoll_hurt), nullptr},
    {29, OBJECT, 33, 0, fn(ragdoll_hurt), nullptr},
    {30, MASS, 32, 5, fn(mass_human_mover), nullptr},
    {31, PAIR, 32, 5, fn(collide_human_mover), nullptr},
    {32, END, 32, 7, fn(contact_human_end), nullptr},
    {33, END, 32, 5, fn(contact_human_end), nullptr},
    {34, END, 32, 10, fn(contact_human_end), nullptr},
    {35, BEGIN, 32, NONE, fn(collision_empty_contact_handler), nullptr},
    {36, OBJECT, 10, 0, fn(collide_debris), nullptr},
    {37, OBJECT, 8, 0, fn(collide_effect_object), nullptr},
    {38, OBJECT, 11, 0, fn(collide_brass), nullptr},
};

TEST(collision_handlers, every_registration_lands_in_its_slot_and_half)
{
    collision_handlers_register_all();
    int filled_pairs = 0;
    for (uint32_t slot = 0; slot < COLLISION_PAIR_SLOTS; ++slot) {
        filled_pairs += collision_handlers[slot].handler != nullptr;
    }
    int listed_pairs = 0;
    for (const registration& r : k_list) {
        const uint32_t slot = collision_pair_index(r.a, r.b);
        const contact_pair_entry& contact = contact_pair_handlers[slot];
        switch (r.what) {
            case OBJECT:
                EXPECT_EQ(fn(object_collision_handlers[r.a].handler), r.handler) << r.number;
                break;
            case POINT:
                EXPECT_EQ(fn(contact_point_handlers[r.a].handler), r.handler) << r.number;
                break;
            case PAIR:
                ++listed_pairs;
                EXPECT_EQ(fn(collision_handlers[slot].handler), r.handler) << r.number;
                break;
            case BEGIN:
                EXPECT_EQ(fn(contact.begin), r.handler) << r.number;
                EXPECT_EQ(fn(contact.filter), r.filter) << r.number;
                break;
            case END:
                EXPECT_EQ(fn(contact.end), r.handler) << r.number;
                break;
            case MASS:
                EXPECT_EQ(fn(contact_mass_handlers[slot].handler), r.handler) << r.number;
                break;
        }
    }
    // Nothing beyond the list: no other pair slot is filled.
    EXPECT_EQ(filled_pairs, listed_pairs);
}

TEST(collision_handlers, classes_fold_weapon_player_and_npc_and_no_object_is_class_0)
{
    collision_handlers_register_all();
    struct row {
        const char* what;
        uint32_t a, b;
        uint32_t same_as_a, same_as_b;
    };
    const row rows[] = {
        {"a weapon hit by a vehicle is an item", 31, 7, 30, 7},
        {"a player pushed by a vehicle is a human", 7, 33, 7, 32},
        {"an npc on the static world is a human", 34, NONE, 32, NONE},
        {"type 62 is no object", 62, 5, 0, 5},
        {"the order of the two types does not matter", 5, 7, 7, 5},
    };
    for (const row& r : rows) {
        EXPECT_EQ(collision_pair_index(r.a, r.b), collision_pair_index(r.same_as_a, r.same_as_b)) << r.what;
    }
    EXPECT_EQ(collision_pair_index(NONE, NONE), 0u);
    EXPECT_EQ(collision_pair_index(62, 61), 61u * 62u / 2u);
    // Registration 26 names npc and so serves players; registration 32
    // names human and so serves npcs.
    EXPECT_EQ(fn(contact_mass_handlers[collision_pair_index(7, 33)].handler), fn(mass_vehicle_human));
    EXPECT_EQ(fn(contact_pair_handlers[collision_pair_index(34, 7)].end), fn(contact_human_end));
    // Tracked pairs need a begin or an end handler; vehicle on a tree is
    // tracked by its empty handler, a mover on a mover is not.
    EXPECT_TRUE(collision_pair_is_tracked(7, 58));
    EXPECT_TRUE(collision_pair_is_tracked(32, NONE));
    EXPECT_FALSE(collision_pair_is_tracked(5, 5));
    // Type handlers use the raw id: a player's own entry, none past 62.
    EXPECT_EQ(fn(object_collision_handlers[33].handler), fn(ragdoll_hurt));
    collision_register_object_handler(63, collide_brass, 0);
    collision_register_contact_point_handler(NONE, contact_point_mover, 0);
}

TEST(collision_handlers, a_half_is_replaced_and_clear_empties_every_table)
{
    collision_handlers_register_all();
    const uint32_t slot = collision_pair_index(7, 7);
    collision_register_contact_handler(7, 7, true, collision_empty_contact_handler, contact_vehicle_world_filter, 5);
    EXPECT_EQ(fn(contact_pair_handlers[slot].end), fn(collision_empty_contact_handler));
    EXPECT_EQ(contact_pair_handlers[slot].end_value, 5u);
    // The begin half and its filter stay (an end ignores the filter).
    EXPECT_EQ(fn(contact_pair_handlers[slot].begin), fn(contact_vehicle_vehicle));
    EXPECT_EQ(fn(contact_pair_handlers[slot].filter), fn(contact_vehicle_vehicle_filter));
    collision_handlers_clear();
    for (uint32_t i = 0; i < COLLISION_PAIR_SLOTS; ++i) {
        ASSERT_EQ(collision_handlers[i].handler, nullptr);
        ASSERT_EQ(contact_mass_handlers[i].handler, nullptr);
        ASSERT_EQ(contact_pair_handlers[i].begin, nullptr);
        ASSERT_EQ(contact_pair_handlers[i].end, nullptr);
    }
    for (uint32_t i = 0; i < COLLISION_TYPE_COUNT; ++i) {
        ASSERT_EQ(object_collision_handlers[i].handler, nullptr);
        ASSERT_EQ(contact_point_handlers[i].handler, nullptr);
    }
}

}  // namespace
