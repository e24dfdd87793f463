#include "game/objects/trees.h"

namespace {

float g_tree_distance_scale = 1.0f;

}  // namespace

void tree_distance_scale_set(float scale)
{
    g_tree_distance_scale = scale;
}

float tree_distance_scale_get()
{
    return g_tree_distance_scale;
}
