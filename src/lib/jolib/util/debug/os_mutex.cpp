#include "lib/jolib/util/debug/os_mutex.h"

#include "platform/os/os.h"

namespace {

os_critical_section* section_of(const os_mutex* mutex)
{
    if (mutex->handle == OS_MUTEX_INVALID_HANDLE) {
        return nullptr;
    }
    return reinterpret_cast<os_critical_section*>(mutex->handle);
}

}  // namespace

void os_mutex_create(os_mutex* mutex)
{
    mutex->handle = reinterpret_cast<intptr_t>(new os_critical_section);
}

void os_mutex_close(os_mutex* mutex)
{
    delete section_of(mutex);
    mutex->handle = OS_MUTEX_INVALID_HANDLE;
}

bool os_mutex_wait(os_mutex* mutex, bool wait)
{
    os_critical_section* const section = section_of(mutex);
    if (!section) {
        return false;
    }
    if (!wait) {
        return section->try_enter();
    }
    section->enter();
    return true;
}

void os_mutex_release(os_mutex* mutex)
{
    if (os_critical_section* const section = section_of(mutex)) {
        section->leave();
    }
}
