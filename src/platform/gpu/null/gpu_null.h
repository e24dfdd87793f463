// The null GPU backend: the whole device interface without a GPU, for tests
// of everything that drives the device.
// - Buffers and textures keep their bytes in CPU memory: maps, updates, copies
//   and clears of plain formats really change them. Nothing is rasterised.
// - Draws and dispatches are appended to a call log with the state they saw.
// - Occlusion results are scripted; fences (event queries, copies into
//   staging resources) signal at Flush, at Present, on a waiting Map, or by hand.
// - Every object made (factory, adapter, outputs, device, swap chains,
//   resources, views, states, shaders, queries) and each frame-latency
//   setting is appended to an object log, in the order of the calls.
// - Outputs, modes, the adapter name and the feature level come from a
//   configuration, and device creation, any Create call, shaders, input
//   layouts, swap chains and Present can be made to fail.
// The platform may be destroyed before the objects made through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu {

struct NullOutputConfig {
    std::string name;             // device name, cut to 31 characters
    Rect desktop;                 // desktop rectangle
    Rect monitor;                 // the monitor's whole rectangle
    std::vector<ModeDesc> modes;  // listed in this order for the 32-bit RGBA formats
};

struct NullConfig {
    std::u16string adapter_description = u"Null GPU";
    uint32_t feature_level = D3D_FEATURE_LEVEL_11_0;
    bool no_overwrite_constant_buffers = true;
    bool accept_any_shader_bytes = false;  // else only tagged GLSL blobs
    std::vector<NullOutputConfig> outputs;
};

// A config with one 1920x1080 output named "\\.\DISPLAY1" and three modes.
NullConfig null_default_config();

enum class NullCallKind : uint32_t { draw, draw_indexed, draw_indexed_instanced, dispatch };

struct NullConstantRange {
    uint32_t buffer;  // object id, 0 = none
    uint32_t first;   // 16-byte constants
    uint32_t num;
};

// One draw or dispatch with the state bound at that moment. Object fields
// hold null_object_id() values; 0 means nothing bound.
struct NullCall {
    NullCallKind kind;
    uint32_t topology;
    uint32_t count;           // vertices or indices (per instance)
    uint32_t instance_count;  // 1 unless instanced
    uint32_t start;           // first vertex or index
    int32_t base_vertex;
    uint32_t start_instance;
    uint32_t groups[3];  // dispatch
    uint32_t vs, ps, cs, input_layout;
    uint32_t blend, depth_stencil, rasterizer;
    float blend_factor[4];
    uint32_t stencil_ref;
    uint32_t render_targets[max_render_targets];
    uint32_t depth_target;
    Viewport viewport;
    Rect scissor;
    uint32_t vertex_buffers[max_vertex_buffers];
    uint32_t vertex_offsets[max_vertex_buffers];
    uint32_t vertex_strides[max_vertex_buffers];
    uint32_t index_buffer, index_format, index_offset;
    NullConstantRange vs_constants[max_constant_buffers];
    NullConstantRange ps_constants[max_constant_buffers];
    NullConstantRange cs_constants[max_constant_buffers];
};

// What an object-log record is about; `detail` says more for some kinds.
enum class NullObjectKind : uint32_t {
    factory,
    adapter,
    output,         // detail: the output index
    device,         // detail: the feature level reached
    frame_latency,  // detail: the frames set
    swap_chain,     // detail: the buffer format
    buffer,         // detail: the byte width
    texture2d,      // detail: the format
    texture3d,      // detail: the format
    shader_resource_view,
    render_target_view,
    depth_stencil_view,
    unordered_access_view,  // views: detail is the view format
    blend_state,
    depth_stencil_state,
    rasterizer_state,
    sampler_state,
    shader,
    input_layout,
    query,
};

struct NullObjectRecord {
    NullObjectKind kind;
    uint32_t id;  // null_object_id of the object; 0 for frame_latency
    uint32_t detail;
};

struct NullState;

class NullPlatform : public Platform {
public:
    explicit NullPlatform(const NullConfig& config = null_default_config());
    ~NullPlatform() override;
    HRESULT CreateFactory(Factory** out) override;

    // ---- failure injection (each takes effect from the next call) ----
    void fail_device_creation(bool fail);
    // The n-th Device::Create* call from now (1 = the next one) fails with
    // `result`; 0 switches it off.
    void fail_nth_create(uint32_t n, HRESULT result = E_OUTOFMEMORY);
    // Shader creation fails as if memory ran out.
    void fail_shaders_out_of_memory(bool fail);
    void fail_input_layouts(bool fail);
    void fail_swap_chain_creation(bool fail);
    // The next Present returns DXGI_ERROR_DEVICE_REMOVED and the device
    // reports `reason` from then on.
    void remove_device_on_present(HRESULT reason = DXGI_ERROR_DEVICE_HUNG);

    // ---- queries and fences ----
    // Scripts the next ended occlusion query (in order of End): its data
    // arrives at GetData call number polls + 1, with `samples`. Queries without
    // a script answer at the first call with 0 samples.
    void script_occlusion(uint32_t polls, uint64_t samples);
    // Signals every fence placed so far.
    void signal_fences();

    // ---- observation ----
    std::vector<NullCall> calls() const;
    void clear_calls();
    uint32_t presented_frames() const;
    // The sync interval of the last Present (0 before any).
    uint32_t last_sync_interval() const;
    // The object log since the platform was made or the log cleared.
    std::vector<NullObjectRecord> objects() const;
    void clear_objects();
    // Calls refused as invalid (bad arguments, wrong usage, out of range).
    uint32_t invalid_calls() const;

private:
    std::shared_ptr<NullState> state_;
};

// The id the null backend gave an object (unique per platform, from 1); 0 for
// null or for an object of another backend.
uint32_t null_object_id(const Object* object);

}  // namespace gpu
