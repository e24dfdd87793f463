// Objects of the null backend, shared by its device and context files.
#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_resource.h"
#include "platform/gpu/gpu_validate.h"
#include "platform/gpu/null/gpu_null.h"
#include "platform/os/os.h"

namespace gpu {

// Everything the platform, its factories, devices and contexts share. One
// mutex guards all of it; the object ids are handed out under it too.
struct NullState {
    explicit NullState(const NullConfig& c) : config(c) {}

    NullConfig config;
    mutable os_critical_section mutex;
    uint32_t next_id = 1;

    bool fail_device = false;
    uint32_t fail_nth = 0;  // countdown of Create calls; 0 = off
    HRESULT fail_nth_result = E_OUTOFMEMORY;
    bool shader_oom = false;
    bool fail_layouts = false;
    bool fail_swap_chain = false;
    HRESULT remove_on_present = S_OK;  // S_OK = no removal pending
    HRESULT removed_reason = S_OK;

    std::deque<std::pair<uint32_t, uint64_t>> occlusion_scripts;
    uint64_t fence_submitted = 0;
    uint64_t fence_signalled = 0;

    std::vector<NullCall> calls;
    std::vector<NullObjectRecord> objects;
    uint32_t frames = 0;
    uint32_t sync_interval = 0;
    uint32_t invalid = 0;

    // An id for a new object, logged with its kind.
    uint32_t take_logged_id(NullObjectKind kind, uint32_t detail)
    {
        os_critical_section_scope lock(mutex);
        objects.push_back({kind, next_id, detail});
        return next_id++;
    }
    void log(NullObjectKind kind, uint32_t id, uint32_t detail)
    {
        os_critical_section_scope lock(mutex);
        objects.push_back({kind, id, detail});
    }
    void invalid_call()
    {
        os_critical_section_scope lock(mutex);
        ++invalid;
    }
    // Runs before each Create call: a removed device refuses, and the
    // injected n-th failure fires.
    HRESULT create_gate()
    {
        os_critical_section_scope lock(mutex);
        if (removed_reason != S_OK) {
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        if (fail_nth != 0 && --fail_nth == 0) {
            return fail_nth_result;
        }
        return S_OK;
    }
    uint64_t place_fence()
    {
        os_critical_section_scope lock(mutex);
        return ++fence_submitted;
    }
    bool fence_done(uint64_t value) const
    {
        os_critical_section_scope lock(mutex);
        return value <= fence_signalled;
    }
    void signal_all()
    {
        os_critical_section_scope lock(mutex);
        fence_signalled = fence_submitted;
    }
};

class NullTagged {
public:
    explicit NullTagged(uint32_t id) : id_(id) {}
    virtual ~NullTagged() = default;
    uint32_t id() const { return id_; }

private:
    uint32_t id_;
};

// The bytes of one buffer or texture, one array per subresource.
class NullResourceCore : public NullTagged, public ResourceInfo {
public:
    using NullTagged::NullTagged;

    std::vector<std::vector<uint8_t>> subs;
    uint64_t fence = 0;  // the copy into this resource that must finish before a map

    // A subresource cleared as a whole holds one texel repeated. The clear
    // only records it; the bytes are written when something reads or writes
    // part of the subresource (sub), so a clear nothing reads costs nothing.
    struct PendingFill {
        uint8_t texel[16];
        uint32_t size;  // 0: nothing pending
    };
    std::vector<PendingFill> pending;

    // The bytes of subresource `s`, written out first if a fill is pending.
    std::vector<uint8_t>& sub(uint32_t s)
    {
        if (s < pending.size() && pending[s].size != 0) {
            std::vector<uint8_t>& bytes = subs[s];
            const uint32_t n = pending[s].size;
            for (size_t i = 0; i + n <= bytes.size(); i += n) {
                std::memcpy(bytes.data() + i, pending[s].texel, n);
            }
            pending[s].size = 0;
        }
        return subs[s];
    }
    // The pending fill of subresource `s`, made room for.
    PendingFill& pending_fill(uint32_t s)
    {
        if (pending.size() < subs.size()) {
            pending.resize(subs.size(), PendingFill{{}, 0});
        }
        return pending[s];
    }
};

// The key under which every object of this backend keeps its NullTagged part
// in its base (Object::backend_part).
inline const char null_backend_key = 0;

// The null part of an object this backend made; null for null or for another
// backend's object.
inline NullTagged* null_part(const Object* object)
{
    return object != nullptr ? static_cast<NullTagged*>(object->backend_part(&null_backend_key)) : nullptr;
}

// Stores a new object's null part in its base; every object that derives from
// NullTagged goes through here when it is made.
template <class T>
T* null_tag(T* object)
{
    object->set_backend_part(&null_backend_key, static_cast<NullTagged*>(object));
    return object;
}

// The resource part of any null resource (every resource of this backend is
// built on NullResourceCore); null for other backends' objects.
inline NullResourceCore* null_core(Resource* resource)
{
    return static_cast<NullResourceCore*>(null_part(resource));
}

// A view keeps its resource alive and a completed description.
template <class Interface>
class NullView final : public RefCounted<Interface>, public NullTagged {
public:
    NullView(uint32_t id, Resource* resource, const ViewDesc& desc)
        : NullTagged(id), resource_(resource), core_(null_core(resource)), desc_(desc)
    {
        resource_->AddRef();
    }
    ~NullView() override { resource_->Release(); }
    void GetResource(Resource** out) const override
    {
        resource_->AddRef();
        *out = resource_;
    }
    void GetDesc(ViewDesc* out) const override { *out = desc_; }
    NullResourceCore* core() const { return core_; }
    const ViewDesc& desc() const { return desc_; }

private:
    Resource* resource_;
    NullResourceCore* core_;
    ViewDesc desc_;
};

template <class Interface, class Desc>
class NullStateObject final : public RefCounted<Interface>, public NullTagged {
public:
    NullStateObject(uint32_t id, const Desc& desc) : NullTagged(id), desc_(desc) {}
    void GetDesc(Desc* out) const override { *out = desc_; }

private:
    Desc desc_;
};

template <class Interface>
class NullShader final : public RefCounted<Interface>, public NullTagged {
public:
    NullShader(uint32_t id, std::vector<std::string> inputs) : NullTagged(id), inputs_(std::move(inputs)) {}
    const std::vector<std::string>& inputs() const { return inputs_; }

private:
    std::vector<std::string> inputs_;  // vertex shaders: names of the vertex inputs
};

class NullInputLayout final : public RefCounted<InputLayout>, public NullTagged {
public:
    using NullTagged::NullTagged;
};

class NullQuery final : public RefCounted<Query>, public NullTagged {
public:
    NullQuery(uint32_t id, QueryKind kind) : NullTagged(id), kind_(kind) {}
    QueryKind GetKind() const override { return kind_; }

    bool ended = false;
    uint64_t fence = 0;       // event queries
    uint32_t polls_left = 0;  // occlusion: GetData calls that still answer S_FALSE
    uint64_t samples = 0;

private:
    QueryKind kind_;
};

HRESULT null_create_context(std::shared_ptr<NullState> state, DeviceContext** out);

}  // namespace gpu
