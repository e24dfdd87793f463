#include "lib/audio/audiolib_tasks.h"

#include <cstdio>

#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/time/os_timer.h"

namespace {

struct audiolib_task {
    audiolib_task_fn callback;
    void* user;
    uint32_t last_run_ms;
    uint32_t longest_ms;
    char name[32];
};

// The main thread holds the lock through a pass; a task may add another
// (the lock is re-entrant for its writer).
using task_pool = index_pool_template<rwlock_mt>;

struct task_table {
    audiolib_task tasks[AUDIOLIB_TASK_COUNT];
    index_pool_node nodes[AUDIOLIB_TASK_COUNT];
    task_pool pool;

    task_table() { pool.init(tasks, nodes, AUDIOLIB_TASK_COUNT); }
};

task_table& tasks_table()
{
    static task_table t;
    return t;
}

uint32_t now_ms()
{
    return static_cast<uint32_t>(os_timer_get(1000));
}

}  // namespace

void audiolib_tasks_reset()
{
    task_table& t = tasks_table();
    t.pool.init(t.tasks, t.nodes, AUDIOLIB_TASK_COUNT);
}

int32_t audiolib_task_add(audiolib_task_fn callback, const char* name, void* user)
{
    task_table& t = tasks_table();
    t.pool.lock_write();
    const uint16_t index = t.pool.take();
    if (index == INDEX_POOL_NONE) {
        t.pool.unlock_write();
        return -11;
    }
    audiolib_task& task = t.tasks[index];
    task.callback = callback;
    task.user = user;
    task.last_run_ms = now_ms();
    task.longest_ms = 0;
    std::snprintf(task.name, sizeof(task.name), "%s", name != nullptr ? name : "UN-NAMED");
    t.pool.unlock_write();
    return 0;
}

void audiolib_tasks_run()
{
    task_table& t = tasks_table();
    t.pool.lock_write();
    uint16_t next = t.pool.used_list.head;
    for (uint16_t n = t.pool.used_list.count; n > 0; --n) {
        const uint16_t index = next;
        next = t.pool.nodes[index].next;
        audiolib_task& task = t.tasks[index];
        if (task.callback == nullptr) {
            continue;
        }
        const uint32_t start = now_ms();
        const int32_t since = static_cast<int32_t>(start - task.last_run_ms);
        task.last_run_ms = start;
        if (task.callback(task.user, start, since < 0 ? 0u : static_cast<uint32_t>(since)) != 0) {
            t.pool.release(index);
            continue;
        }
        const uint32_t took = now_ms() - start;
        if (took > task.longest_ms) {
            task.longest_ms = took;
        }
    }
    t.pool.unlock_write();
}

void audiolib_tasks_release_all()
{
    tasks_table().pool.release_all();
}

bool audiolib_task_find(void* user, const char** name, uint32_t* longest_ms)
{
    task_table& t = tasks_table();
    t.pool.lock_write();
    uint16_t index = t.pool.used_list.head;
    bool found = false;
    for (uint16_t n = t.pool.used_list.count; n > 0 && !found; --n, index = t.pool.nodes[index].next) {
        if (t.tasks[index].user == user) {
            *name = t.tasks[index].name;
            *longest_ms = t.tasks[index].longest_ms;
            found = true;
        }
    }
    t.pool.unlock_write();
    return found;
}
