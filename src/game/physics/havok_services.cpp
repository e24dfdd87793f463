#include "game/physics/havok_services.h"

#include <cmath>

#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/human_messages.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/objects/humans/human.h"
#include "game/physics/character/character_controller.h"
#include "game/physics/havok_raycast.h"
#include "game/physics/havok_world.h"
#include "platform/physics/physics.h"

namespace {

constexpr float GROUND_RAISE = 0.05f;
constexpr float GROUND_DEPTH = 500.0f;
constexpr float NORMALIZE_EPSILON = 1.1920929e-7f;
// Layers index a 128 x 128 matrix.
constexpr uint32_t LAYER_COUNT = 128;

// The shape whose children the next key names: trees and convex offsets
// are looked through to the list, mesh or placement below them (a
// placement's one child is key 0); null when there is none.
const hkpShape* key_container(const hkpShape* shape)
{
    while (shape != nullptr) {
        switch (shape->type()) {
            case HK_SHAPE_MOPP:
                shape = static_cast<const hkpMoppBvTreeShape*>(shape)->child();
                break;
            case HK_SHAPE_TRANSFORM:
                return shape;
            case HK_SHAPE_CONVEX_TRANSLATE:
                shape = static_cast<const hkpConvexTranslateShape*>(shape)->child();
                break;
            case HK_SHAPE_LIST:
            case HK_SHAPE_EXTENDED_MESH:
                return shape;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

bool mesh_key_valid(const hkpExtendedMeshShape& mesh, uint32_t key)
{
    const int bits = mesh.subpart_bits();
    const uint32_t subpart = bits == 0 ? 0 : key >> (32 - bits);
    const uint32_t triangle = bits == 0 ? key : key & ((1u << (32 - bits)) - 1);
    return subpart < mesh.subparts().size() && triangle < mesh.subparts()[subpart].indices.size() / 3;
}

}  // namespace

bool havok_collision_blob_read(hkp_collision_blob* out, size_t* cursor, const void* buffer, size_t size)
{
    return out != nullptr && cursor != nullptr && buffer != nullptr &&
           hkp_collision_blob_read(buffer, size, *cursor, *out);
}

bool havok_mopp_code_from_block(const void* block, size_t size, hkp_mopp_code* out)
{
    return block != nullptr && out != nullptr && hkp_mopp_block_read(block, size, *out);
}

void havok_find_ground(uint16_t* zone_id, vector3* point)
{
    havok_query_input query;
    query.start = *point + vector3{0.0f, GROUND_RAISE, 0.0f};
    query.end = *point - vector3{0.0f, GROUND_DEPTH, 0.0f};
    query.filter_info = 89;
    havok_query_result_list hits;
    *zone_id = 0xFFFF;
    if (havokRaycast(&query, &hits, true)) {
        *point = hits.entries[0].point;
        *zone_id = hits.entries[0].zone_id;
    }
    havok_query_result_list_free(&hits);
}

float vector_normalize_length(vector4* v)
{
    const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (length < NORMALIZE_EPSILON) {
        *v = vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return 0.0f;
    }
    v->x /= length;
    v->y /= length;
    v->z /= length;
    v->w /= length;
    return length;
}

void human_refresh_phantom_filter(human* h)
{
    if (h == nullptr || h->controller == nullptr || h->controller->phantom == nullptr) {
        return;
    }
    hkpPhantom* const phantom = h->controller->phantom;
    if (phantom->world() != nullptr) {
        phantom->world()->update_collision_filter_on_world_object(phantom);
    }
}

void human_set_collision_layer(human* h, uint32_t layer, bool send)
{
    if (h == nullptr || h->controller == nullptr || h->controller->phantom == nullptr ||
        (h->flags & OBJECT_FLAG_PENDING) != 0 || h->type_id == OBJECT_TYPE_NONE) {
        return;
    }
    // The layer may come from a peer's message: one outside the matrix is
    // refused before it is stored or passed on.
    if ((layer & 0xFFFF) >= LAYER_COUNT) {
        return;
    }
    if (h->net_entry != nullptr && send) {
        multi_packet packet;
        if (multi_packet_begin(&packet, MULTI_TYPE_HUMAN)) {
            const uint8_t sub_id = HUMAN_MESSAGE_COLLISION_LAYER;
            uint16_t net_id = 0;
            object_get_net_id(&net_id, h);
            const uint8_t one = 1;
            bitstream_write_bits(&packet.stream, &sub_id, 8);
            bitstream_write_bytes(&packet.stream, &net_id, sizeof(net_id));
            bitstream_write_bits(&packet.stream, &one, 1);
            bitstream_write_bytes(&packet.stream, &layer, sizeof(layer));
            multi_packet_send_all(&packet, multi_session_get_current());
            multi_packet_free(&packet);
        }
    }
    npc_store_collision_layer(h, layer);
    hkpPhantom* const phantom = h->controller->phantom;
    if (phantom->collision_filter_info() != layer) {
        phantom->set_collision_filter_info(layer);
        human_refresh_phantom_filter(h);
    }
}

bool havok_shape_key_path_resolve(int32_t* count, havok_shape_path_entry* shapes, void*, const hkpShape* root,
                                  const uint32_t* keys, int32_t maximum)
{
    if (count == nullptr || shapes == nullptr || root == nullptr || maximum <= 0) {
        return false;
    }
    shapes[0] = havok_shape_path_entry{root, hk_invalid_shape_key};
    *count = 1;
    for (int32_t i = 0; i < maximum; ++i) {
        const uint32_t key = keys != nullptr ? keys[i] : hk_invalid_shape_key;
        if (key == hk_invalid_shape_key) {
            return true;
        }
        const havok_shape_path_entry& last = shapes[*count - 1];
        // A triangle (a mesh entry reached by a key) holds nothing below it.
        const bool triangle = last.shape->type() == HK_SHAPE_EXTENDED_MESH && last.key != hk_invalid_shape_key;
        const hkpShape* const container = triangle ? nullptr : key_container(last.shape);
        if (container == nullptr || *count >= maximum) {
            return false;
        }
        if (container->type() == HK_SHAPE_LIST || container->type() == HK_SHAPE_TRANSFORM) {
            const hkpShape* const child = container->type() == HK_SHAPE_LIST
                                              ? static_cast<const hkpListShape*>(container)->child(key)
                                          : key == 0 ? static_cast<const hkpTransformShape*>(container)->child()
                                                     : nullptr;
            if (child == nullptr) {
                return false;
            }
            shapes[*count] = havok_shape_path_entry{child, key};
        } else {
            if (!mesh_key_valid(*static_cast<const hkpExtendedMeshShape*>(container), key)) {
                return false;
            }
            shapes[*count] = havok_shape_path_entry{container, key};
        }
        ++*count;
    }
    return false;
}
