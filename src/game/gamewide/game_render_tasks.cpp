#include "game/gamewide/game_render_tasks.h"

#include "game/effects/effects_render_prepare.h"
#include "game/level/kmz_world.h"
#include "game/objects/dirty_update.h"
#include "game/objects/humans/human_render_prepare.h"
#include "game/objects/item_render_prepare.h"
#include "game/vehicle/vehicle_render_prepare.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/debug/debug_output.h"

namespace {

game_render_task* g_render_tasks_first = nullptr;

// The task the running walk goes to next (null: it ends after the current
// one). Unregistering that task moves it on, so that a walk never runs a
// task that left the ring and does not stop early.
game_render_task* g_render_walk_next = nullptr;
bool g_render_walk_running = false;

// The successor of a task while walking: null when it is the first again.
game_render_task* walk_successor(const game_render_task* task)
{
    return task->next == g_render_tasks_first ? nullptr : task->next;
}

class envmap_game_render_task final : public game_render_task {
public:
    void post_handoff_update() override {}
    void render_prepare() override {}
};

envmap_game_render_task g_envmap_task;
envmap_state g_envmap_state{};

}  // namespace

game_render_task::~game_render_task()
{
    game_render_task_unregister(this);
}

void game_render_task_register(game_render_task* task)
{
    if (task == nullptr) {
        return;
    }
    if (task->next != nullptr) {
        debug_error(false, "always_on", "game_render_task_register: the task is already in the ring");
        return;
    }
    task->registered = true;
    if (g_render_tasks_first == nullptr) {
        task->next = task;
        task->previous = task;
        g_render_tasks_first = task;
        return;
    }
    game_render_task* const last = g_render_tasks_first->previous;
    task->previous = last;
    task->next = g_render_tasks_first;
    last->next = task;
    g_render_tasks_first->previous = task;
}

void game_render_task_unregister(game_render_task* task)
{
    if (task == nullptr || !task->registered || task->next == nullptr) {
        return;
    }
    if (g_render_walk_running && task == g_render_walk_next) {
        debug_error(false, "always_on", "game_render_task_unregister: the walk's next task leaves the ring");
        g_render_walk_next = task->next == task ? nullptr : walk_successor(task);
    }
    if (task->next == task) {
        g_render_tasks_first = nullptr;
    } else {
        if (task == g_render_tasks_first) {
            g_render_tasks_first = task->next;
        }
        task->previous->next = task->next;
        task->next->previous = task->previous;
    }
    task->next = nullptr;
    task->previous = nullptr;
}

game_render_task* game_render_tasks_first()
{
    return g_render_tasks_first;
}

void game_render_tasks_walk(int32_t phase)
{
    game_render_task* const outer_next = g_render_walk_next;
    const bool outer_running = g_render_walk_running;
    g_render_walk_running = true;
    for (game_render_task* task = g_render_tasks_first; task != nullptr; task = g_render_walk_next) {
        g_render_walk_next = walk_successor(task);
        if (task->enable != nullptr && *task->enable == 0) {
            continue;
        }
        if (phase == GAME_RENDER_PHASE_PREPARE) {
            task->render_prepare();
        } else {
            task->post_handoff_update();
        }
    }
    g_render_walk_next = outer_next;
    g_render_walk_running = outer_running;
}

void frame_render_prepare()
{
    object_dirty_process_all();
    items_render_prepare();
    vehicle_deformation_update();
    humans_render_prepare(kmz_world_current());
    effects_dirty_object_update();
    game_render_tasks_prepare();
}

void game_render_tasks_prepare()
{
    call_trace_append("game_render_tasks_prepare");
    game_render_tasks_walk(GAME_RENDER_PHASE_PREPARE);
}

void game_render_tasks_run()
{
    call_trace_append("game_render_tasks_run");
    game_render_tasks_walk(GAME_RENDER_PHASE_POST_HANDOFF);
}

void gameplay_render_reset()
{
    g_envmap_state = envmap_state{};
    // A later game's start-up finds the task still in the ring.
    if (g_envmap_task.next == nullptr) {
        game_render_task_register(&g_envmap_task);
    }
}

const envmap_state& envmap_state_get()
{
    return g_envmap_state;
}

game_render_task* envmap_game_render_task_get()
{
    return &g_envmap_task;
}
