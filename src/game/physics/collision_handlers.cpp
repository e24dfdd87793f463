#include "game/physics/collision_handlers.h"

#include "game/objects/object_handle.h"
#include "game/physics/mover_collision.h"
#include "game/physics/object_collision.h"
#include "game/physics/physics_trace.h"
#include "game/physics/ragdoll/ragdoll.h"
#include "game/physics/vehicle_collision.h"
#include "game/physics/vehicle_contacts.h"

namespace {

// "none" of the registrations: no object, class 0.
constexpr uint32_t COLLISION_HANDLERS_NONE = OBJECT_TYPE_NONE;

}  // namespace

void collision_handlers_clear()
{
    collision_listener_lock();
    for (uint32_t i = 0; i < COLLISION_PAIR_SLOTS; ++i) {
        collision_handlers[i] = collision_pair_entry{};
        contact_mass_handlers[i] = contact_mass_entry{};
        contact_pair_handlers[i] = contact_pair_entry{};
    }
    for (uint32_t i = 0; i < COLLISION_TYPE_COUNT; ++i) {
        object_collision_handlers[i] = object_collision_entry{};
        contact_point_handlers[i] = contact_point_entry{};
    }
}

void collision_register_pair_handler(uint32_t type_a, uint32_t type_b, collision_handler handler, uint64_t value)
{
    collision_handlers[collision_pair_index(type_a, type_b)] = collision_pair_entry{handler, value};
}

void collision_register_contact_handler(uint32_t type_a, uint32_t type_b, bool is_end, contact_begin_handler handler,
                                        contact_point_filter filter, uint64_t value)
{
    contact_pair_entry& entry = contact_pair_handlers[collision_pair_index(type_a, type_b)];
    if (is_end) {
        entry.end = handler;
        entry.end_value = value;
    } else {
        entry.begin = handler;
        entry.filter = filter;
        entry.begin_value = value;
    }
}

void collision_register_mass_handler(uint32_t type_a, uint32_t type_b, contact_mass_handler handler, uint64_t value)
{
    contact_mass_handlers[collision_pair_index(type_a, type_b)] = contact_mass_entry{handler, value};
}

void collision_register_object_handler(uint32_t type, object_collision_handler handler, uint64_t value)
{
    if (type < COLLISION_TYPE_COUNT) {
        object_collision_handlers[type] = object_collision_entry{handler, value};
    }
}

void collision_register_contact_point_handler(uint32_t type, contact_point_handler handler, uint64_t value)
{
    if (type < COLLISION_TYPE_COUNT) {
        contact_point_handlers[type] = contact_point_entry{handler, value};
    }
}

void collision_empty_contact_handler(const contact_event*, uint64_t) {}

void collision_handlers_register_all()
{
    physics_trace("collision_handlers_register_all");
    collision_handlers_clear();
    constexpr uint32_t PROJECTILE = OBJECT_TYPE_PROJECTILE;
    constexpr uint32_t MOVER = OBJECT_TYPE_GENERAL_MOVER;
    constexpr uint32_t VEHICLE = OBJECT_TYPE_VEHICLE;
    constexpr uint32_t ITEM = OBJECT_TYPE_ITEM;
    constexpr uint32_t WEAPON = OBJECT_TYPE_WEAPON;
    constexpr uint32_t TREE = OBJECT_TYPE_OBJECT_TREE;
    constexpr uint32_t HUMAN = OBJECT_TYPE_HUMAN;
    constexpr uint32_t PLAYER = OBJECT_TYPE_PLAYER;
    constexpr uint32_t NPC = OBJECT_TYPE_NPC;
    constexpr uint32_t DEBRIS = OBJECT_TYPE_OBJECT_DEBRIS;
    constexpr uint32_t EFFECT = OBJECT_TYPE_EFFECT_OBJECT;
    constexpr uint32_t BRASS = OBJECT_TYPE_BRASS;
    // In this order: a later registration of a slot and half would replace
    // an earlier one.
    collision_register_object_handler(PROJECTILE, collide_projectile, 0);
    collision_register_contact_point_handler(MOVER, contact_point_mover, 0);
    collision_register_object_handler(MOVER, collide_mover, 0);
    collision_register_pair_handler(MOVER, MOVER, collide_mover_mover, 0);
    collision_register_pair_handler(MOVER, COLLISION_HANDLERS_NONE, collide_mover_world, 0);
    collision_register_contact_handler(MOVER, COLLISION_HANDLERS_NONE, true, contact_mover_world_end, nullptr, 0);
    collision_register_object_handler(ITEM, collide_item, 0);
    collision_register_object_handler(WEAPON, collide_item, 0);
    collision_register_pair_handler(ITEM, VEHICLE, collide_item_vehicle, 0);
    collision_register_pair_handler(VEHICLE, VEHICLE, collide_vehicle_vehicle, 0);
    collision_register_pair_handler(VEHICLE, COLLISION_HANDLERS_NONE, collide_vehicle_world, 0);
    collision_register_pair_handler(VEHICLE, TREE, collide_vehicle_tree, 0);
    collision_register_pair_handler(VEHICLE, MOVER, collide_vehicle_mover, 0);
    collision_register_object_handler(VEHICLE, collide_vehicle, 0);
    collision_register_contact_point_handler(VEHICLE, contact_point_vehicle, 0);
    collision_register_contact_handler(VEHICLE, COLLISION_HANDLERS_NONE, true, contact_vehicle_world, nullptr, 0);
    collision_register_contact_handler(VEHICLE, COLLISION_HANDLERS_NONE, false, contact_vehicle_world,
                                       contact_vehicle_world_filter, 0);
    collision_register_contact_handler(VEHICLE, TREE, false, collision_empty_contact_handler, nullptr, 0);
    collision_register_contact_handler(VEHICLE, MOVER, true, contact_vehicle_mover, nullptr, 0);
    collision_register_contact_handler(VEHICLE, MOVER, false, contact_vehicle_mover, nullptr, 0);
    collision_register_contact_handler(VEHICLE, VEHICLE, false, contact_vehicle_vehicle, contact_vehicle_vehicle_filter,
                                       0);
    collision_register_contact_handler(VEHICLE, VEHICLE, true, contact_vehicle_vehicle, nullptr, 0);
    collision_register_contact_handler(VEHICLE, HUMAN, false, contact_vehicle_human, nullptr, 0);
    collision_register_mass_handler(VEHICLE, VEHICLE, mass_vehicle_vehicle, 0);
    collision_register_mass_handler(VEHICLE, MOVER, mass_vehicle_mover, 0);
    // npc shares the class of human: this serves every vehicle-human pair.
    collision_register_mass_handler(VEHICLE, NPC, mass_vehicle_human, 0);
    collision_register_object_handler(HUMAN, ragdoll_hurt, 0);
    collision_register_object_handler(NPC, ragdoll_hurt, 0);
    collision_register_object_handler(PLAYER, ragdoll_hurt, 0);
    collision_register_mass_handler(HUMAN, MOVER, mass_human_mover, 0);
    collision_register_pair_handler(HUMAN, MOVER, collide_human_mover, 0);
    collision_register_contact_handler(HUMAN, VEHICLE, true, contact_human_end, nullptr, 0);
    collision_register_contact_handler(HUMAN, MOVER, true, contact_human_end, nullptr, 0);
    collision_register_contact_handler(HUMAN, DEBRIS, true, contact_human_end, nullptr, 0);
    collision_register_contact_handler(HUMAN, COLLISION_HANDLERS_NONE, false, collision_empty_contact_handler, nullptr,
                                       0);
    collision_register_object_handler(DEBRIS, collide_debris, 0);
    collision_register_object_handler(EFFECT, collide_effect_object, 0);
    collision_register_object_handler(BRASS, collide_brass, 0);
}
