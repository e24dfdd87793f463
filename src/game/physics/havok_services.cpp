#include "game/physics/havok_services.h"

#include <cmath>

#include "game/physics/havok_raycast.h"

namespace {

constexpr float GROUND_RAISE = 0.05f;
constexpr float GROUND_DEPTH = 500.0f;
constexpr float NORMALIZE_EPSILON = 1.1920929e-7f;

}  // namespace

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
