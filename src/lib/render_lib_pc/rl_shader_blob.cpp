#include "lib/render_lib_pc/rl_shader_blob.h"

#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/strings/string_util.h"
#include "lib/render_lib_pc/rl_resource_manager.h"

void rl_shader_blob_init(rl_shader_blob* blob)
{
    *blob = {};
    blob->handle = RL_NULL_HANDLE;
}

bool rl_shader_blob_set(rl_shader_blob* blob, const char* name, const void* bytes, uint32_t size)
{
    blob->bytes = static_cast<const uint8_t*>(bytes);
    blob->size = size;
    blob->crc = checksum_data(bytes, size, 0);
    safe_strncpy(blob->name, name != nullptr ? name : "", sizeof blob->name);
    return true;
}

bool rl_shader_blob_create(rl_shader_blob* blob, uint32_t kind)
{
    blob->handle = rl_shader_object_create(kind, blob->bytes, blob->size, blob->name);
    return blob->handle != RL_NULL_HANDLE;
}

bool rl_shader_blob_create_compute(rl_shader_blob* blob)
{
    return rl_shader_blob_create(blob, RL_SHADER_COMPUTE);
}

bool rl_shader_blob_create_geometry(rl_shader_blob* blob)
{
    return rl_shader_blob_create(blob, RL_SHADER_GEOMETRY);
}

bool rl_shader_blob_create_pixel(rl_shader_blob* blob)
{
    return rl_shader_blob_create(blob, RL_SHADER_PIXEL);
}

bool rl_shader_blob_create_vertex(rl_shader_blob* blob)
{
    return rl_shader_blob_create(blob, RL_SHADER_VERTEX);
}

void rl_shader_blob_release(rl_shader_blob* blob)
{
    if (blob->handle != RL_NULL_HANDLE) {
        rl_shader_object_release(blob->handle);
        blob->handle = RL_NULL_HANDLE;
    }
}
