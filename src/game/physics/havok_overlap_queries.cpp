#include "game/physics/havok_overlap_queries.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "game/objects/object_handle.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_world.h"
#include "game/physics/physics_trace.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/util/math/quaternion.h"
#include "platform/physics/physics.h"

namespace {

constexpr uint32_t PHANTOM_PROPERTY = 3;
constexpr float BOX_PHANTOM_RADIUS = 0.005f;
constexpr int32_t PARKED_MAX = 64;

struct query_phantoms {
    hkpSimpleShapePhantom* sphere = nullptr;
    hkpSimpleShapePhantom* box = nullptr;
    // The phantoms' own shapes (each phantom holds the reference).
    hkpSphereShape* sphere_shape = nullptr;
    hkpBoxShape* box_shape = nullptr;
};

query_phantoms g_phantoms;

// The pair list of the fast query, kept so that it allocates only to grow.
std::vector<hkpWorldObject*>& fast_pairs()
{
    static std::vector<hkpWorldObject*> pairs;
    return pairs;
}

bool overlap_finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Collects distinct live physical objects into the caller's array.
class object_collector final : public hkpCdBodyPairCollector {
public:
    object_collector(object_handle* handles, int32_t capacity, bool any, havok_collect_filter_fn callback,
                     void* user_data)
        : m_handles(handles), m_capacity(capacity), m_any(any), m_callback(callback), m_user_data(user_data)
    {
    }

    void add_cd_body_pair(hkpWorldObject* other, uint32_t other_key) override
    {
        if (m_any) {
            count = 1;
            early_out = true;
            return;
        }
        add(resolve(other, other_key));
    }

    // A child of a parking body stands for the vehicle parked in its spot;
    // anything else for its owner.
    static object_handle resolve(const hkpWorldObject* other, uint32_t key)
    {
        if (other->collision_filter_info() == HAVOK_FILTER_PARKED_VEHICLE) {
            const uint32_t keys[2] = {key, hk_invalid_shape_key};
            return parked_vehicle_from_body_chain(other, keys);
        }
        return havok_body_get_object(other);
    }

    void add(object_handle handle)
    {
        if (handle == OBJECT_HANDLE_NONE || physical_object_from_handle(handle, false) == nullptr) {
            return;
        }
        store(handle);
    }

    void store(object_handle handle)
    {
        if (m_callback != nullptr && !m_callback(handle, m_user_data)) {
            return;
        }
        if (count >= m_capacity) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (m_handles[i] == handle) {
                return;
            }
        }
        m_handles[count++] = handle;
    }

    bool full() const { return count >= m_capacity; }

    int32_t count = 0;

private:
    object_handle* m_handles;
    int32_t m_capacity;
    bool m_any;
    havok_collect_filter_fn m_callback;
    void* m_user_data;
};

hkpSimpleShapePhantom* make_phantom(hkpShape* shape)
{
    auto* const phantom = new hkpSimpleShapePhantom(shape, hk_transform{}, HAVOK_FILTER_IDLE);
    phantom->add_property(PHANTOM_PROPERTY, 0);
    physics_world()->add_phantom(phantom);
    return phantom;
}

void assert_main_thread_idle()
{
    // The phantoms are shared: no query while the world steps.
    assert(physics_world() == nullptr || !physics_world()->is_simulating());
}

// Sets the word, collects, and gives the phantom its idle word back. The
// penetration test reads the word itself: the world need not re-filter.
void overlap_collect(hkpSimpleShapePhantom* phantom, uint32_t filter_info, object_collector& collector)
{
    phantom->set_collision_filter_info(filter_info);
    phantom->get_penetrations(collector);
    phantom->set_collision_filter_info(HAVOK_FILTER_IDLE);
}

// The box phantom over the box (min, max) in the frame of `rows` at
// `position`; false when a half extent is not above 0.
bool place_box(const vector3& minimum, const vector3& maximum, const matrix33& rows, const vector3& position)
{
    const vector3 half = (maximum - minimum) * 0.5f;
    if (!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) || g_phantoms.box == nullptr) {
        return false;
    }
    const vector3 local = (minimum + maximum) * 0.5f;
    hk_transform t;
    t.translation = rows.rvec * local.x + rows.uvec * local.y + rows.fvec * local.z + position;
    quaternion_from_matrix(&t.rotation, rows);
    // The layer takes a new size at the phantom's next move: resize first.
    return g_phantoms.box_shape->set_half_extents(half) && g_phantoms.box->set_transform(t);
}

}  // namespace

void havok_query_phantoms_create()
{
    physics_trace("havok_query_phantoms_create");
    if (physics_world() == nullptr || g_phantoms.sphere != nullptr) {
        return;
    }
    g_phantoms.sphere_shape = new hkpSphereShape(1.0f);
    g_phantoms.box_shape = new hkpBoxShape({1.0f, 1.0f, 1.0f}, BOX_PHANTOM_RADIUS);
    g_phantoms.sphere = make_phantom(g_phantoms.sphere_shape);
    g_phantoms.box = make_phantom(g_phantoms.box_shape);
    // The phantoms hold the shapes now.
    g_phantoms.sphere_shape->remove_reference();
    g_phantoms.box_shape->remove_reference();
}

void havok_query_phantoms_destroy()
{
    physics_trace("havok_query_phantoms_destroy");
    for (hkpSimpleShapePhantom* const phantom : {g_phantoms.sphere, g_phantoms.box}) {
        if (phantom == nullptr) {
            continue;
        }
        if (phantom->world() != nullptr) {
            phantom->world()->remove_phantom(phantom);
        }
        phantom->remove_reference();
    }
    g_phantoms = query_phantoms{};
}

int32_t havokCollectObjectsBox(const bbox& local, const matrix43& transform, object_handle* handles, int32_t capacity,
                               uint32_t filter_info, havok_collect_filter_fn callback, void* user_data)
{
    assert_main_thread_idle();
    if (handles == nullptr || capacity <= 0 || !place_box(local.min, local.max, transform.orient, transform.pos)) {
        return 0;
    }
    object_collector collector(handles, capacity, false, callback, user_data);
    overlap_collect(g_phantoms.box, filter_info, collector);
    return collector.count;
}

int32_t havokCollectObjectsSphere(const vector3& centre, float radius, object_handle* handles, int32_t capacity,
                                  uint32_t filter_info, havok_collect_filter_fn callback, void* user_data)
{
    assert_main_thread_idle();
    // The layer refuses such a radius; the phantom would keep its old size.
    if (handles == nullptr || capacity <= 0 || !(radius > 0.0f) || !std::isfinite(radius) ||
        g_phantoms.sphere == nullptr) {
        return 0;
    }
    hk_transform t = g_phantoms.sphere->transform();
    t.translation = centre;
    if (!g_phantoms.sphere_shape->set_radius(radius) || !g_phantoms.sphere->set_transform(t)) {
        return 0;
    }
    object_collector collector(handles, capacity, false, callback, user_data);
    overlap_collect(g_phantoms.sphere, filter_info, collector);
    return collector.count;
}

int32_t havokCollectObjectsFast(const vector3& minimum, const vector3& maximum, object_handle* handles,
                                int32_t capacity, uint32_t filter_info, havok_collect_filter_fn callback,
                                void* user_data)
{
    const hkpWorld* const world = physics_world();
    const havok_game_filter* const filter = havok_world_filter();
    if (!overlap_finite(minimum) || !overlap_finite(maximum) || handles == nullptr || capacity <= 0 ||
        world == nullptr || filter == nullptr) {
        return 0;
    }
    std::vector<hkpWorldObject*>& pairs = fast_pairs();
    pairs.clear();
    world->query_aabb(bbox{minimum, maximum}, pairs);
    object_collector collector(handles, capacity, false, callback, user_data);
    for (const hkpWorldObject* const object : pairs) {
        if (collector.full()) {
            break;
        }
        if (!havok_game_filter_layers_collide(*filter, filter_info, object->collision_filter_info())) {
            continue;
        }
        // Broadphase boxes name no child: a parking body as a whole stands
        // for no object here; its vehicles come in the second pass.
        if (object->collision_filter_info() != HAVOK_FILTER_PARKED_VEHICLE) {
            collector.add(havok_body_get_object(object));
        }
    }
    if (!pairs.empty() && !collector.full() &&
        havok_game_filter_layers_collide(*filter, filter_info, HAVOK_FILTER_PARKED_VEHICLE)) {
        object_handle parked[PARKED_MAX];
        const vector3 centre = (minimum + maximum) * 0.5f;
        const vector3 half = (maximum - minimum) * 0.5f;
        const int32_t n =
            parked_vehicles_in_box(pairs.data(), static_cast<int32_t>(pairs.size()), centre, half, parked, PARKED_MAX);
        for (int32_t i = 0; i < n && !collector.full(); ++i) {
            const physical_object* const object = physical_object_from_handle(parked[i], true);
            if (object != nullptr) {
                collector.store(parked[i]);
            }
        }
    }
    return collector.count;
}

bool havokIsBoxEmptyOriented(const vector3& minimum, const vector3& maximum, const vector3& position,
                             const matrix33& orientation, const uint32_t* filter_info, havok_collect_filter_fn callback,
                             void* user_data)
{
    assert_main_thread_idle();
    if (filter_info == nullptr || !place_box(minimum, maximum, orientation, position)) {
        return true;
    }
    object_handle one = OBJECT_HANDLE_NONE;
    object_collector collector(&one, 1, callback == nullptr, callback, user_data);
    overlap_collect(g_phantoms.box, *filter_info, collector);
    return collector.count < 1;
}
