#include "lib/render_lib/rl_static_objects.h"

#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_ambient_zone.h"
#include "lib/render_lib/rl_clone_mesh_pool.h"
#include "lib/render_lib/rl_compound_mesh_instance.h"
#include "lib/render_lib/rl_cubemap.h"
#include "lib/render_lib/rl_deformable_mesh_instance.h"
#include "lib/render_lib/rl_dynamic_material.h"
#include "lib/render_lib/rl_fog_volume.h"
#include "lib/render_lib/rl_fp_kdtree.h"
#include "lib/render_lib/rl_generic_mesh_instance_stream.h"
#include "lib/render_lib/rl_global_dynamic_material.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_raycast_occluder.h"
#include "lib/render_lib/rl_shape_occluder.h"
#include "lib/render_lib/rl_skin_instance.h"
#include "lib/render_lib/rl_skybox_renderable_instance.h"
#include "lib/render_lib/rl_tree.h"
#include "lib/render_lib/rl_tree_instance.h"
#include "lib/render_lib/rl_visibility_test_proxy.h"
#include "lib/render_lib/rl_zbias_decal.h"

// Every program that links the renderer links this file (see the library's
// link options), so the registrations below always exist.
extern "C" void rl_static_objects_link_anchor() {}

namespace {

// A registration keyed by the checksum of its class name.
template <class T>
struct builtin {
    builtin(const char* name, int32_t capacity, bool warn = false)
        : record(name, checksum_stri_value(name), sizeof(T), capacity)
    {
        record.warn = warn ? 1 : 0;
    }
    rl_factory_registration record;
};

// The built-in capacities; the game's display set-up raises several of them
// (rl_mesh_instance 4,096, rl_zbias_decal 20,480, rl_light 2,000 and more).
builtin<rl_mesh_instance> g_mesh_instance("rl_mesh_instance", 256);
builtin<rl_zbias_decal> g_zbias_decal("rl_zbias_decal", 336);
builtin<rl_shape_occluder> g_shape_occluder("rl_shape_occluder", 300);
builtin<rl_cubemap> g_cubemap("rl_cubemap", 700);
builtin<rl_skin_instance> g_skin_instance("rl_skin_instance", 300);
builtin<rl_light> g_light("rl_light", 512);
builtin<rl_static_material> g_static_material("rl_static_material", 2560, true);
// Four 8-byte elements. Its class id is the batched pass's registration key,
// so in the one registry it is keyed by its name like the others.
builtin<rl_clone_mesh_pool> g_clone_mesh_pool("rl_clone_mesh_pool", 4);
static_assert(sizeof(rl_clone_mesh_pool) == 8);
builtin<rl_fp_kdtree> g_fp_kdtree("rl_fp_kdtree", 500);
builtin<rl_material_map> g_material_map("rl_material_map", 2344);
builtin<rl_deformable_mesh_instance> g_deformable_mesh_instance("rl_deformable_mesh_instance", 1000);
builtin<rl_dynamic_material> g_dynamic_material("rl_dynamic_material", 1024);
builtin<rl_global_dynamic_material> g_global_dynamic_material("rl_global_dynamic_material", 8);
builtin<rl_tree_instance> g_tree_instance("rl_tree_instance", 256);
builtin<rl_raycast_occluder> g_raycast_occluder("rl_raycast_occluder", 100);
builtin<rl_compound_mesh_instance> g_compound_mesh_instance("rl_compound_mesh_instance", 320);
builtin<rl_skybox_renderable_instance> g_skybox_renderable_instance("rl_skybox_renderable_instance", 2);
builtin<rl_ambient_zone> g_ambient_zone("rl_ambient_zone", 7);
builtin<rl_tree> g_tree("rl_tree", 256);
builtin<rl_visibility_test_proxy> g_visibility_test_proxy("rl_visibility_test_proxy", 16);
builtin<rl_fog_volume> g_fog_volume("rl_fog_volume", 1);
// The batched passes' instance streams, under the stream's class key.
rl_factory_registration g_mesh_instance_stream("rl_generic_mesh_instance_stream", RL_GENERIC_MESH_INSTANCE_STREAM_KEY,
                                               sizeof(rl_generic_mesh_instance_stream), RL_MESH_INSTANCE_STREAMS);

vector4 palette_float(const rl_palette_color& c)
{
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

}  // namespace

// In red, green, blue: white, red, green, blue, yellow, cyan, magenta,
// orange, grey, dark red, dark green, navy, olive, teal, brown, violet,
// turquoise, light grey, pink; stored blue first.
const rl_palette_color rl_debug_palette[RL_DEBUG_PALETTE_COLORS] = {
    {255, 255, 255, 255}, {0, 0, 255, 255},    {0, 255, 0, 255},     {255, 0, 0, 255},     {0, 255, 255, 255},
    {255, 255, 0, 255},   {255, 0, 255, 255},  {0, 128, 255, 255},   {128, 128, 128, 255}, {0, 0, 128, 255},
    {0, 128, 0, 255},     {128, 0, 0, 255},    {0, 128, 128, 255},   {128, 128, 0, 255},   {42, 42, 165, 255},
    {238, 130, 238, 255}, {208, 224, 64, 255}, {192, 192, 192, 255}, {203, 192, 255, 255},
};

const vector4 rl_occluder_colors[RL_OCCLUDER_COLORS] = {
    palette_float(rl_debug_palette[0]), palette_float(rl_debug_palette[2]),  palette_float(rl_debug_palette[4]),
    palette_float(rl_debug_palette[3]), palette_float(rl_debug_palette[15]),
};

const matrix44 rl_identity_matrix44 = rl_matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

int32_t rl_simple_texture_technique = -1;

#define RL_REGISTRATION(cls, object)             \
    rl_factory_registration& cls::registration() \
    {                                            \
        return object.record;                    \
    }
RL_REGISTRATION(rl_mesh_instance, g_mesh_instance)
RL_REGISTRATION(rl_zbias_decal, g_zbias_decal)
RL_REGISTRATION(rl_shape_occluder, g_shape_occluder)
RL_REGISTRATION(rl_cubemap, g_cubemap)
RL_REGISTRATION(rl_skin_instance, g_skin_instance)
RL_REGISTRATION(rl_light, g_light)
RL_REGISTRATION(rl_static_material, g_static_material)
RL_REGISTRATION(rl_clone_mesh_pool, g_clone_mesh_pool)
RL_REGISTRATION(rl_fp_kdtree, g_fp_kdtree)
RL_REGISTRATION(rl_material_map, g_material_map)
RL_REGISTRATION(rl_deformable_mesh_instance, g_deformable_mesh_instance)
RL_REGISTRATION(rl_dynamic_material, g_dynamic_material)
RL_REGISTRATION(rl_global_dynamic_material, g_global_dynamic_material)
RL_REGISTRATION(rl_tree_instance, g_tree_instance)
RL_REGISTRATION(rl_raycast_occluder, g_raycast_occluder)
RL_REGISTRATION(rl_compound_mesh_instance, g_compound_mesh_instance)
RL_REGISTRATION(rl_skybox_renderable_instance, g_skybox_renderable_instance)
RL_REGISTRATION(rl_ambient_zone, g_ambient_zone)
RL_REGISTRATION(rl_tree, g_tree)
RL_REGISTRATION(rl_visibility_test_proxy, g_visibility_test_proxy)
RL_REGISTRATION(rl_fog_volume, g_fog_volume)
#undef RL_REGISTRATION

rl_factory_registration& rl_generic_mesh_instance_stream::registration()
{
    return g_mesh_instance_stream;
}
