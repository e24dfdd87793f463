#include "lib/jolib/util/debug/call_trace.h"

#include <atomic>

#include "platform/os/os.h"

namespace {

std::atomic<bool> g_call_trace_on{false};
os_critical_section g_call_trace_lock;
struct call_trace_entry {
    std::string name;
    bool step;  // noted by a step runner, not by the callee itself
};
std::vector<call_trace_entry> g_call_trace;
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

namespace {

void call_trace_add(const char* name, bool step)
{
    if (!call_trace_enabled() || name == nullptr) {
        return;
    }
    os_critical_section_scope hold(g_call_trace_lock);
    if (g_call_trace.size() >= CALL_TRACE_CAPACITY) {
        ++g_call_trace_dropped;
        return;
    }
    g_call_trace.push_back(call_trace_entry{name, step});
}

}  // namespace

void call_trace_append(const char* name)
{
    call_trace_add(name, false);
}

void call_trace_note_step(const char* name)
{
    call_trace_add(name, true);
}

void call_trace_clear()
{
    os_critical_section_scope hold(g_call_trace_lock);
    g_call_trace.clear();
    g_call_trace_dropped = 0;
}

uint32_t call_trace_dropped()
{
    os_critical_section_scope hold(g_call_trace_lock);
    return g_call_trace_dropped;
}

std::vector<std::string> call_trace_get()
{
    os_critical_section_scope hold(g_call_trace_lock);
    std::vector<std::string> names;
    names.reserve(g_call_trace.size());
    for (const call_trace_entry& entry : g_call_trace) {
        names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> call_trace_get_steps()
{
    os_critical_section_scope hold(g_call_trace_lock);
    std::vector<std::string> names;
    for (const call_trace_entry& entry : g_call_trace) {
        if (entry.step) {
            names.push_back(entry.name);
        }
    }
    return names;
}
