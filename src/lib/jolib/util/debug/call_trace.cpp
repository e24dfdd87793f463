#include "lib/jolib/util/debug/call_trace.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_call_trace_on{false};
std::mutex g_call_trace_lock;
std::vector<std::string> g_call_trace;
uint32_t g_call_trace_dropped = 0;

}  // namespace

void call_trace_enable(bool on)
{
    g_call_trace_on.store(on, std::memory_order_relaxed);
}

bool call_trace_enabled()
{
    return g_call_trace_on.load(std::memory_order_relaxed);
}

void call_trace_append(const char* name)
{
    if (!call_trace_enabled() || name == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_call_trace_lock);
    if (g_call_trace.size() >= CALL_TRACE_CAPACITY) {
        ++g_call_trace_dropped;
        return;
    }
    g_call_trace.emplace_back(name);
}

void call_trace_clear()
{
    std::lock_guard<std::mutex> hold(g_call_trace_lock);
    g_call_trace.clear();
    g_call_trace_dropped = 0;
}

uint32_t call_trace_dropped()
{
    std::lock_guard<std::mutex> hold(g_call_trace_lock);
    return g_call_trace_dropped;
}

std::vector<std::string> call_trace_get()
{
    std::lock_guard<std::mutex> hold(g_call_trace_lock);
    return g_call_trace;
}
