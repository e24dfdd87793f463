// Shader program records made from small GLSL sources, with their device
// shaders on the test renderer's device, and a shader whose every pass
// yields a fixed set of them.
#pragma once

#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"

inline const char* const k_test_vertex_position =
    "#version 450 core\nin vec3 POSITION0;\nvoid main() { gl_Position = vec4(POSITION0, 1.0); }\n";
inline const char* const k_test_vertex_color =
    "#version 450 core\nin vec3 POSITION0;\nin vec4 COLOR0;\nout vec4 color;\n"
    "void main() { color = COLOR0; gl_Position = vec4(POSITION0, 1.0); }\n";
inline const char* const k_test_pixel =
    "#version 450 core\nlayout(location = 0) out vec4 target0;\nvoid main() { target0 = vec4(1.0); }\n";
inline const char* const k_test_compute = "#version 450 core\nlayout(local_size_x = 8) in;\nvoid main() {}\n";

/// Owns the records and their bytes; releases the device shaders at the end.
class rl_test_programs {
public:
    ~rl_test_programs()
    {
        for (rl_shader_prog& record : records_) {
            rl_shader_object_release(record.device_handle);
        }
    }

    // stage: 1 vertex, 2 pixel, 3 geometry, 4 compute (also the resource
    // pool's kind numbers).
    const rl_shader_prog* make(uint32_t stage, const char* source, const char* name = "test")
    {
        bytes_.push_back(shader_glsl_blob(stage, source));
        const std::vector<uint8_t>& blob = bytes_.back();
        rl_shader_prog& record = records_.emplace_back();
        record.bytecode_size = uint32_t(blob.size());
        record.bytecode = blob.data();
        std::snprintf(record.name, sizeof record.name, "%s", name);
        record.device_handle = rl_shader_object_create(stage, blob.data(), blob.size(), name);
        return &record;
    }

private:
    std::deque<std::vector<uint8_t>> bytes_;
    std::deque<rl_shader_prog> records_;
};

/// A shader whose passes all yield `programs`.
class rl_fixed_shader : public rl_generic_shader {
public:
    rl_pass_programs pass_programs(int32_t) const override { return programs; }
    rl_pass_programs programs = {};
};

/// Loads each named technique (one ordinary pass over the position program
/// and the white pixel program) and initialises the shader library; false
/// when a file or the library refuses.
inline bool rl_test_load_techniques(std::initializer_list<const char*> file_names)
{
    shader_write_file f;
    f.vertex_programs = {shader_glsl_blob(1, k_test_vertex_position)};
    f.pixel_programs = {shader_glsl_blob(2, k_test_pixel)};
    f.passes_by_kind[0] = {{0, -1, 0, ""}};
    const std::vector<uint8_t> bytes = shader_write(f);
    for (const char* name : file_names) {
        if (rl_shader_library_file_load(name, bytes.data(), bytes.size()) == nullptr) {
            return false;
        }
    }
    return rl_shader_library::instance()->init();
}
