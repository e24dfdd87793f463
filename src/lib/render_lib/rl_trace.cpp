#include "lib/render_lib/rl_trace.h"

#include "platform/os/os.h"

namespace {

os_critical_section g_trace_lock;
std::vector<std::string> g_trace;

}  // namespace

void rl_trace_call([[maybe_unused]] const char* name)
{
#if !defined(NDEBUG)
    os_critical_section_scope hold(g_trace_lock);
    g_trace.emplace_back(name);
#endif
}

std::vector<std::string> rl_trace_calls()
{
    os_critical_section_scope hold(g_trace_lock);
    return g_trace;
}

void rl_trace_clear()
{
    os_critical_section_scope hold(g_trace_lock);
    g_trace.clear();
}
