// Objects of the OpenGL backend, shared by its device and context files.
// GL names are only made, used and deleted on the thread that holds the
// context; creation and release on other threads queue that work (GlCore).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/gl/gl_platform.h"
#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_resource.h"
#include "platform/os/os.h"

namespace gpu {

// How a DXGI format is stored and transferred in GL. CPU-visible bytes keep
// the DXGI layout: BGRA formats transfer as GL_BGRA, A8 as the red channel of
// an R8 texture, D24S8 is reordered on the CPU.
struct GlFormat {
    GLenum internal;
    GLenum format;  // transfer format (0 when compressed)
    GLenum type;
    bool compressed;
    bool alpha_only;  // A8: sampled through a swizzle
};
bool gl_format(uint32_t dxgi, GlFormat* out);

// Shared by the device, its context and every object: the platform, the
// owning thread and the queue of GL work posted by other threads.
class GlCore {
public:
    explicit GlCore(GlPlatform* platform) : platform_(platform) {}

    GlPlatform* platform() const { return platform_; }

    // Runs `work` now when the caller owns the context, else queues it for
    // the owner's next call.
    void run(std::function<void()> work)
    {
        {
            const os_critical_section_scope lock(mutex_);
            if (owner_ != std::this_thread::get_id()) {
                queue_.push_back(std::move(work));
                return;
            }
        }
        work();
    }

    // Owner only: runs the queued work in order.
    void drain()
    {
        std::vector<std::function<void()>> work;
        {
            os_critical_section_scope lock(mutex_);
            work.swap(queue_);
        }
        for (auto& w : work) {
            w();
        }
    }

    void set_owner(std::thread::id id)
    {
        os_critical_section_scope lock(mutex_);
        owner_ = id;
    }
    bool owned_by_caller() const
    {
        os_critical_section_scope lock(mutex_);
        return owner_ == std::this_thread::get_id();
    }

    // Set by the immediate context and called on the GL thread just before a
    // texture (GL_TEXTURE), a sampler (GL_SAMPLER), a vertex array
    // (GL_VERTEX_ARRAY) or a program is deleted, so
    // that caches and shadows keyed by them (frame buffers, bound units,
    // program pipelines) drop their entries before the name is reused.
    std::function<void(GLenum kind, GLuint name)> object_deleted;
    std::function<void(uint64_t program_serial)> program_deleted;
    // Bumped by GL work outside the immediate context that changes bound GL
    // state (Present's blit); the context then sends its whole state again.
    uint64_t state_epoch = 0;

    std::string renderer;  // GL_RENDERER, cached at context creation
    bool removed = false;
    HRESULT removed_reason = S_OK;
    uint32_t max_latency = 3;  // frames Present lets the CPU run ahead

private:
    GlPlatform* platform_;
    mutable os_critical_section mutex_;
    std::thread::id owner_;
    std::vector<std::function<void()>> queue_;
};

// A number never handed out twice in the process: tells apart GL objects that
// came to carry the same (reused) name.
inline uint64_t gl_serial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

class GlTagged {
public:
    virtual ~GlTagged() = default;
};

// One buffer or texture. Textures of usage DEFAULT, IMMUTABLE and DYNAMIC
// have a GL texture (immutable storage); STAGING resources and all buffers
// have a GL buffer, persistently mapped when the CPU may touch it.
class GlResourceCore : public GlTagged, public ResourceInfo {
public:
    explicit GlResourceCore(std::shared_ptr<GlCore> device_core) : core(std::move(device_core)) {}
    ~GlResourceCore() override;

    std::shared_ptr<GlCore> core;

    GLuint texture = 0;
    GLenum target = 0;  // GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_3D
    GLuint buffer = 0;
    uint64_t buffer_serial = 0;    // gl_serial() of the storage in `buffer`
    uint8_t* mapping = nullptr;    // persistent mapping of `buffer`
    std::vector<size_t> offsets;   // staging: start of each subresource in `buffer`
    std::vector<uint8_t> shadow;   // dynamic textures: the CPU copy handed out by Map
    std::vector<uint8_t> swizzle;  // staging D24S8: bytes still in GL order
    GLsync fence = nullptr;        // last GPU work that touches the staging bytes

    // Makes the GL objects (on the GL thread) from the tightly packed initial
    // bytes of each subresource.
    void realize(const std::vector<std::vector<uint8_t>>& initial);
    // Writes a texel box of subresource `sub` of a GL texture from tightly
    // packed bytes in the DXGI layout (GL thread).
    void upload(uint32_t sub, const Box& box, const uint8_t* tight);
};

// Reorders packed D24S8 words between the DXGI layout and GL's, in place.
void d24s8_to_gl(uint8_t* words, size_t count);
void d24s8_from_gl(uint8_t* words, size_t count);

inline GlResourceCore* gl_core(Resource* r)
{
    return dynamic_cast<GlResourceCore*>(r);
}

// A view: the GL texture it reads (the resource's own or a texture view)
// plus its range.
class GlViewCore : public GlTagged {
public:
    GlViewCore(Resource* viewed, const ViewDesc& view_desc) : resource(viewed), res(gl_core(viewed)), desc(view_desc)
    {
        resource->AddRef();
    }
    ~GlViewCore() override;

    Resource* resource;
    GlResourceCore* res;
    ViewDesc desc;
    GLuint view_texture = 0;  // shader-resource views that need their own GL view
    // Buffer shader-resource views: their GL view is a buffer texture over
    // the storage with this gl_serial() (made again when the storage changed).
    uint64_t buffer_serial = 0;
};

template <class Interface>
class GlView final : public RefCounted<Interface>, public GlViewCore {
public:
    using GlViewCore::GlViewCore;
    void GetResource(Resource** out) const override
    {
        resource->AddRef();
        *out = resource;
    }
    void GetDesc(ViewDesc* out) const override { *out = desc; }
};

template <class Interface, class Desc>
class GlStateObject final : public RefCounted<Interface>, public GlTagged {
public:
    explicit GlStateObject(const Desc& d) : desc(d) {}
    void GetDesc(Desc* out) const override { *out = desc; }
    Desc desc;
};

// A separable program of one stage.
class GlProgramCore : public GlTagged {
public:
    explicit GlProgramCore(std::shared_ptr<GlCore> core);
    ~GlProgramCore() override;
    std::shared_ptr<GlCore> core;
    GLuint program = 0;
    // Unique for the life of the process (GL names are reused): the key of
    // the vertex arrays and pipelines built for this program.
    uint64_t serial;
    std::vector<std::string> inputs;  // vertex shaders: active input names
    // Texture unit -> fixed sampler slot, read from the sampler names once
    // the program is linked: "<name>_s<N>" at unit u samples with sampler N.
    std::vector<std::pair<GLuint, uint32_t>> sampler_units;
    bool sampler_units_read = false;
};

template <class Interface>
class GlShader final : public RefCounted<Interface>, public GlProgramCore {
public:
    using GlProgramCore::GlProgramCore;
};

class GlInputLayout final : public RefCounted<InputLayout>, public GlTagged {
public:
    explicit GlInputLayout(std::shared_ptr<GlCore> device_core) : core(std::move(device_core)) {}
    ~GlInputLayout() override;
    std::shared_ptr<GlCore> core;
    std::vector<InputElementDesc> elements;
    std::vector<std::string> names;  // semantic names, owned copies
    // One vertex array per vertex shader it was drawn with (attribute
    // locations belong to the program), with the buffers bound to it.
    // Buffers are remembered by their storage's gl_serial(), so a new
    // buffer that got a deleted one's name is still bound.
    struct VertexArray {
        uint64_t program_serial = 0;
        GLuint vao = 0;
        uint64_t buffer_serial[max_vertex_buffers] = {};
        uint32_t offset[max_vertex_buffers] = {};
        uint32_t stride[max_vertex_buffers] = {};
        uint64_t elements_serial = 0;
    };
    std::vector<VertexArray> arrays;
    uint32_t slot_mask = 0;  // input slots the elements read
};

// A sampler state with its GL sampler, made on first use.
class GlSampler final : public RefCounted<SamplerState>, public GlTagged {
public:
    GlSampler(std::shared_ptr<GlCore> device_core, const SamplerDesc& d) : core(std::move(device_core)), desc(d) {}
    ~GlSampler() override;
    void GetDesc(SamplerDesc* out) const override { *out = desc; }
    std::shared_ptr<GlCore> core;
    SamplerDesc desc;
    GLuint sampler = 0;
};

class GlQuery final : public RefCounted<Query>, public GlTagged {
public:
    GlQuery(std::shared_ptr<GlCore> device_core, QueryKind query_kind) : core(std::move(device_core)), kind(query_kind)
    {
    }
    ~GlQuery() override;
    QueryKind GetKind() const override { return kind; }

    std::shared_ptr<GlCore> core;
    QueryKind kind;
    GLuint query = 0;
    GLsync fence = nullptr;
    bool ended = false;
};

HRESULT gl_create_context(std::shared_ptr<GlCore> core, DeviceContext** out);

}  // namespace gpu
