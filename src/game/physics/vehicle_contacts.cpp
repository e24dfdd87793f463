#include "game/physics/vehicle_contacts.h"

#include "game/physics/physics_trace.h"

bool contact_point_vehicle(bool, collision_event*, uint64_t)
{
    physics_trace("contact_point_vehicle");
    return true;
}

void contact_vehicle_world(const contact_event*, uint64_t)
{
    physics_trace("contact_vehicle_world");
}

bool contact_vehicle_world_filter(physical_object*, physical_object*, hkpRigidBody*, hkpRigidBody*, const uint32_t*,
                                  const uint32_t*, const vector4&, const vector4&)
{
    physics_trace("contact_vehicle_world_filter");
    return false;
}

void contact_vehicle_mover(const contact_event*, uint64_t)
{
    physics_trace("contact_vehicle_mover");
}

void contact_vehicle_vehicle(const contact_event*, uint64_t)
{
    physics_trace("contact_vehicle_vehicle");
}

bool contact_vehicle_vehicle_filter(physical_object*, physical_object*, hkpRigidBody*, hkpRigidBody*, const uint32_t*,
                                    const uint32_t*, const vector4&, const vector4&)
{
    physics_trace("contact_vehicle_vehicle_filter");
    return false;
}

void contact_vehicle_human(const contact_event*, uint64_t)
{
    physics_trace("contact_vehicle_human");
}

bool mass_vehicle_vehicle(vector4*, physical_object*, physical_object*, uint64_t)
{
    physics_trace("mass_vehicle_vehicle");
    return false;
}

bool mass_vehicle_mover(vector4*, physical_object*, physical_object*, uint64_t)
{
    physics_trace("mass_vehicle_mover");
    return false;
}

bool mass_vehicle_human(vector4*, physical_object*, physical_object*, uint64_t)
{
    physics_trace("mass_vehicle_human");
    return false;
}
