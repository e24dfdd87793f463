#include "game/level/zone_parking.h"

#include "game/level/city_zone.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "platform/physics/physics.h"

bool zone_parking_body_load(city_zone* zone, const uint8_t* data, uint64_t size)
{
    hkpShape* shape = nullptr;
    size_t consumed = 0;
    if (!havok_load_mopp_shape(&shape, data, size, &consumed)) {
        return false;
    }
    if (shape == nullptr) {
        zone->parking_end = data + consumed;  // an empty blob: no body
        return true;
    }
    hkpRigidBodyCinfo info;
    info.shape = shape;
    info.motion_type = MOTION_FIXED;
    info.collision_filter_info = HAVOK_FILTER_PARKED_VEHICLE;
    const havok_body_id id = havok_rigid_body_create(info);
    shape->remove_reference();
    hkpRigidBody* const body = havok_body_from_handle(id);
    if (body == nullptr) {
        return false;
    }
    body->add_property(HAVOK_PROPERTY_PARKING_BODY, 1);
    body->add_property(HAVOK_PROPERTY_ZONE_ID, zone->zone_id);
    havok_world_add_body(body);
    zone->parking_body = id;
    zone->parking_end = data + consumed;
    return true;
}

void zone_parking_body_remove(city_zone* zone)
{
    if (zone->parking_body == -1) {
        return;
    }
    havok_world_remove_body(havok_body_from_handle(zone->parking_body));
    havok_rigid_body_release(zone->parking_body);
    zone->parking_body = -1;
}
