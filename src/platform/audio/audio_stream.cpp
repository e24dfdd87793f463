// The stream manager, bank side: one deferred device with its hook, and the
// installed file location resolver.
#include <cstdio>

#include "platform/audio/audio_internal.h"
#include "platform/os/os.h"

namespace audio_internal {
namespace {

os_critical_section g_stream_mutex;
bool g_created = false;
IAkIOHookDeferred* g_hook = nullptr;
AkDeviceSettings g_stream_device;
IAkFileLocationResolver* g_resolver = nullptr;

}  // namespace

IAkIOHookDeferred* stream_hook()
{
    const os_critical_section_scope lock(g_stream_mutex);
    return g_hook;
}

uint32_t stream_granularity()
{
    const os_critical_section_scope lock(g_stream_mutex);
    return g_stream_device.granularity;
}

uint32_t stream_io_memory()
{
    const os_critical_section_scope lock(g_stream_mutex);
    return g_stream_device.io_memory_size;
}

uint32_t stream_max_concurrent()
{
    const os_critical_section_scope lock(g_stream_mutex);
    return g_stream_device.max_concurrent_io;
}

}  // namespace audio_internal

using namespace audio_internal;

namespace AK::StreamMgr {

void GetDefaultSettings(AkStreamMgrSettings& out)
{
    out = AkStreamMgrSettings{};
}

AKRESULT Create(const AkStreamMgrSettings& settings)
{
    const call_scope scope;
    AKRESULT result = AK_Fail;
    {
        const os_critical_section_scope lock(g_stream_mutex);
        if (!g_created && memory_ready()) {
            g_created = true;
            result = AK_Success;
        }
    }
    char args[32];
    std::snprintf(args, sizeof args, "%u", settings.memory_size);
    return active_backend().note("StreamMgr::Create", args, result);
}

void Destroy()
{
    const call_scope scope;
    {
        const os_critical_section_scope lock(g_stream_mutex);
        g_created = false;
        g_hook = nullptr;
        g_resolver = nullptr;
    }
    active_backend().note("StreamMgr::Destroy", "", AK_Success);
}

void GetDefaultDeviceSettings(AkDeviceSettings& out)
{
    out = AkDeviceSettings{};
}

AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkIOHookDeferred* hook)
{
    const call_scope scope;
    AkDeviceID id = AK_INVALID_DEVICE_ID;
    {
        const os_critical_section_scope lock(g_stream_mutex);
        if (g_created && g_hook == nullptr && hook != nullptr &&
            settings.scheduler_type == AK_SCHEDULER_DEFERRED_LINED_UP && settings.granularity >= 2048 &&
            settings.granularity % 2048 == 0 && settings.io_memory_size >= settings.granularity &&
            settings.max_concurrent_io >= 1 && settings.max_concurrent_io <= 18) {
            g_hook = hook;
            g_stream_device = settings;
            id = 0;
        }
    }
    char args[96];
    std::snprintf(args, sizeof args, "granularity %u, io memory %u, scheduler %u, concurrent %u", settings.granularity,
                  settings.io_memory_size, settings.scheduler_type, settings.max_concurrent_io);
    active_backend().note("StreamMgr::CreateDevice", args, id >= 0 ? AK_Success : AK_Fail);
    return id;
}

AKRESULT DestroyDevice(AkDeviceID device)
{
    const call_scope scope;
    AKRESULT result = AK_Fail;
    {
        const os_critical_section_scope lock(g_stream_mutex);
        if (device == 0 && g_hook != nullptr) {
            g_hook = nullptr;
            result = AK_Success;
        }
    }
    char args[16];
    std::snprintf(args, sizeof args, "%d", device);
    return active_backend().note("StreamMgr::DestroyDevice", args, result);
}

IAkFileLocationResolver* GetFileLocationResolver()
{
    const os_critical_section_scope lock(g_stream_mutex);
    return g_resolver;
}

void SetFileLocationResolver(IAkFileLocationResolver* resolver)
{
    const call_scope scope;
    {
        const os_critical_section_scope lock(g_stream_mutex);
        g_resolver = resolver;
    }
    active_backend().note("StreamMgr::SetFileLocationResolver", resolver != nullptr ? "resolver" : "none", AK_Success);
}

}  // namespace AK::StreamMgr
