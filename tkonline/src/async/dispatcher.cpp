#include "tkonline/async/dispatcher.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os/os.h"
#include "tkonline/memory/utilities/darray.h"
#include "tkonline/memory/utilities/dhashset.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/memory/utilities/dsinglylinkedlist.h"

namespace tk::async {

using core::DResult;
using utilities::DArray;
using utilities::DHashMapPair;
using utilities::DHashSet;
using utilities::DSinglyLinkedList;

namespace {

struct DispatcherTimer {
    int64_t Due = 0;
    int64_t Interval = 0;
    uint64_t Id = 0;
};

struct TimerRecord {
    DispatcherJob Job;
    int32_t Repeat = 0;

    TimerRecord() = default;
    TimerRecord(DispatcherJob&& job, int32_t repeat) : Job(std::move(job)), Repeat(repeat) {}
    TimerRecord(TimerRecord&&) noexcept = default;
    TimerRecord& operator=(TimerRecord&&) noexcept = default;
    TimerRecord(const TimerRecord& other) : Job(other.Job), Repeat(other.Repeat) {}
};

using TimerTable = DHashSet<DHashMapPair<uint64_t, TimerRecord>>;

int64_t SteadyNow(void*)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadySleep(void*, int64_t nanoseconds)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

constexpr DispatcherClock kSteadyClock{SteadyNow, SteadySleep, nullptr};

// Most jobs whose room Update keeps between calls (8 KiB of queue).
constexpr uint32_t kSpareJobsKept = 1024;

}  // namespace

struct DispatcherState {
    DispatcherState() = default;
    DispatcherState(const DispatcherState&) = delete;
    DispatcherState& operator=(const DispatcherState&) = delete;
    ~DispatcherState();

    // The job queue is not looked at: other threads change it under the
    // registry lock, and it has storage from registration on (Update swaps in only
    // arrays with storage; a failed growth leaves it as it was).
    bool IsRegistered() const
    {
        return Name != nullptr && Timers.HasStorage() && (TimerList.NumNode != 0) == TimerList.Head.IsValid();
    }
    int64_t Now() const { return Clock.Now(Clock.Context); }

    const char* Name = nullptr;
    // Filled by Post under the registry lock (which thereby guards every
    // queue: a post finds its target and appends under one lock) and taken
    // whole by Update under the same lock.
    DArray<DispatcherJob> Jobs;
    // The array the last Update ran, emptied with its room kept, so that
    // the queue does not grow from one job again after every Update. Owning
    // thread only.
    DArray<DispatcherJob> Spare;
    DSinglyLinkedList<DispatcherTimer> TimerList;  // owning thread only, by due time
    TimerTable Timers;                             // owning thread only
    uint64_t NextTimerId = 0;
    DispatcherClock Clock = kSteadyClock;

    // Membership of the registry of live dispatchers.
    uint64_t Serial = 0;
    DispatcherState* RegistryNext = nullptr;
    DispatcherState* RegistryPrevious = nullptr;
};

namespace {

// Every registered dispatcher, linked through its state. Post finds its
// target and appends to its queue under the lock, and a state leaves the
// list under the same lock before it is destroyed, so a handle to an ended
// thread is refused and never dereferenced.
struct Registry {
    utilities::DLock Lock;  // taken once by every Post
    DispatcherState* Head = nullptr;
    uint64_t LastSerial = 0;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

DispatcherState& ThisThread()
{
    thread_local DispatcherState state;
    return state;
}

DispatcherHandle HandleOf(DispatcherState& state)
{
    return DispatcherHandle{&state, state.Serial};
}

void SleepOutFrame(const DispatcherState& state, int64_t start, int32_t minimum_frame_ms)
{
    if (minimum_frame_ms <= 0) {
        return;
    }
    const int64_t until = start + static_cast<int64_t>(minimum_frame_ms) * 1000000;
    const int64_t now = state.Now();
    if (until > now) {
        state.Clock.SleepFor(state.Clock.Context, until - now);
    }
}

// Links a list entry in after every entry that is not due later.
DResult InsertTimer(DSinglyLinkedList<DispatcherTimer>& list, const DispatcherTimer& timer)
{
    uint32_t index = 0;
    for (utilities::DMemoryHandle node = list.Head; node.IsValid(); node = list.NodeOf(node)->Next) {
        if (list.NodeOf(node)->Element.Due > timer.Due) {
            break;
        }
        ++index;
    }
    DSinglyLinkedList<DispatcherTimer>::Node* inserted = nullptr;
    const DResult result = list.InsertEmptyNode(index, inserted);
    if (result.IsSuccess()) {
        inserted->Element = timer;
    }
    return result;
}

// Destroys the jobs in the order they were posted and gives their blocks
// back a batch at a time: one taking of the allocator's lock per batch
// instead of one per job. No lock is held while a job is destroyed.
void ReleaseJobs(DArray<DispatcherJob>& jobs)
{
    constexpr uint32_t kBatch = 64;
    utilities::DMemoryHandle blocks[kBatch];
    uint32_t count = 0;
    for (DispatcherJob& job : jobs) {
        blocks[count++] = job.ReleaseBlock();
        if (count == kBatch) {
            utilities::DAllocator::Get().FreeMany(blocks, count);
            count = 0;
        }
    }
    utilities::DAllocator::Get().FreeMany(blocks, count);
}

TimerRecord* FindTimer(TimerTable& table, uint64_t id)
{
    if (!table.HasStorage()) {
        return nullptr;
    }
    const auto query = table.Find(id);
    return query.Result == utilities::HashSetQuery<DHashMapPair<uint64_t, TimerRecord>>::SUCCEED_FOUND
               ? &query.Item()->Value
               : nullptr;
}

}  // namespace

DispatcherState::~DispatcherState()
{
    if (Serial == 0) {
        return;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<utilities::DLock> lock(registry.Lock);
    if (RegistryPrevious) {
        RegistryPrevious->RegistryNext = RegistryNext;
    } else {
        registry.Head = RegistryNext;
    }
    if (RegistryNext) {
        RegistryNext->RegistryPrevious = RegistryPrevious;
    }
}

Dispatcher& Dispatcher::Instance()
{
    static Dispatcher instance;
    return instance;
}

DispatcherHandle Dispatcher::CreateDispatcher(const char* name)
{
    DispatcherState& state = ThisThread();
    if (state.Name != nullptr || name == nullptr) {
        return DispatcherHandle{};
    }
    // Storage is taken at registration only, so a thread that merely asks
    // whether it is a dispatcher holds no blocks of the allocator.
    state.Jobs = DArray<DispatcherJob>(1);
    state.Timers = TimerTable(1);
    state.Name = name;
    if (!state.Jobs.IsValid() || !state.IsRegistered()) {
        state.Name = nullptr;
        state.Jobs = DArray<DispatcherJob>();
        state.Timers = TimerTable();
        return DispatcherHandle{};
    }
    {
        Registry& registry = TheRegistry();
        std::lock_guard<utilities::DLock> lock(registry.Lock);
        state.Serial = ++registry.LastSerial;
        state.RegistryNext = registry.Head;
        if (registry.Head) {
            registry.Head->RegistryPrevious = &state;
        }
        registry.Head = &state;
    }
    SetThreadName(name);
    return HandleOf(state);
}

DispatcherHandle Dispatcher::CurrentDispatcher()
{
    DispatcherState& state = ThisThread();
    return state.IsRegistered() ? HandleOf(state) : DispatcherHandle{};
}

const char* Dispatcher::CurrentName()
{
    return ThisThread().Name;
}

void Dispatcher::SetClock(const DispatcherClock* clock)
{
    ThisThread().Clock =
        clock != nullptr && clock->Now != nullptr && clock->SleepFor != nullptr ? *clock : kSteadyClock;
}

DResult Dispatcher::Post(const DispatcherHandle& handle, DispatcherJob&& job, bool run_inline_if_current)
{
    if (handle.IsEmpty()) {
        return DResult(kDispatcherEmpty);
    }
    if (job.IsEmpty()) {
        return DResult(kPostJobEmpty);
    }
    if (run_inline_if_current) {
        DispatcherState& own = ThisThread();
        if (own.IsRegistered() && HandleOf(own) == handle) {
            job();
            return DResult(0);
        }
    }
    Registry& registry = TheRegistry();
    std::lock_guard<utilities::DLock> registry_lock(registry.Lock);
    DispatcherState* target = registry.Head;
    while (target != nullptr && !(target == handle.State && target->Serial == handle.Serial)) {
        target = target->RegistryNext;
    }
    if (target == nullptr) {
        return DResult(kDispatcherEmpty);
    }
    // The queue doubles when full.
    const DResult appended = target->Jobs.PushBack(std::move(job));
    return appended.IsSuccess() ? DResult(0) : DResult(core::kOutOfMemory);
}

DResult Dispatcher::StartTimer(uint64_t& timer_id, DispatcherJob&& job, int64_t interval_ns, bool repeat)
{
    DispatcherState& state = ThisThread();
    if (!state.IsRegistered()) {
        return DResult(kNotADispatcher);
    }
    if (timer_id != 0) {
        return DResult(kTimerIdInUse);
    }
    if (job.IsEmpty()) {
        return DResult(kTimerJobEmpty);
    }
    if (repeat && interval_ns <= 0) {
        return DResult(core::kInvalidArgument);
    }
    const uint64_t id = ++state.NextTimerId;
    if (!state.Timers.HasStorage()) {
        return DResult(core::kNoStorage);
    }
    if (FindTimer(state.Timers, id) != nullptr) {
        return DResult(core::kKeyExists);
    }
    const DResult inserted =
        state.Timers.SetImpl(DHashMapPair<uint64_t, TimerRecord>(id, TimerRecord(std::move(job), repeat ? 1 : 0)));
    if (inserted.IsFailure()) {
        return inserted;
    }
    const DResult listed = InsertTimer(state.TimerList, DispatcherTimer{state.Now() + interval_ns, interval_ns, id});
    if (listed.IsFailure()) {
        (void)state.Timers.Remove(id);
        return listed;
    }
    timer_id = id;
    return DResult(0);
}

void Dispatcher::StopTimer(uint64_t& timer_id)
{
    DispatcherState& state = ThisThread();
    if (!state.IsRegistered() || timer_id == 0) {
        return;
    }
    if (FindTimer(state.Timers, timer_id) != nullptr) {
        (void)state.Timers.Remove(timer_id);
    }
    timer_id = 0;
}

DResult Dispatcher::Update(bool run_timers, int32_t minimum_frame_ms)
{
    DispatcherState& state = ThisThread();
    const int64_t start = state.Now();
    if (!state.IsRegistered()) {
        SleepOutFrame(state, start, minimum_frame_ms);
        return DResult(kNotADispatcher);
    }
    DArray<DispatcherJob> jobs = std::move(state.Spare);
    if (!jobs.IsValid()) {
        jobs = DArray<DispatcherJob>(1);
    }
    if (!jobs.IsValid()) {
        SleepOutFrame(state, start, minimum_frame_ms);
        return DResult(core::kOutOfMemory);
    }
    {
        std::lock_guard<utilities::DLock> lock(TheRegistry().Lock);
        std::swap(jobs, state.Jobs);
    }
    if (run_timers) {
        while (state.TimerList.NumNode != 0) {
            const DispatcherTimer due = state.TimerList.NodeOf(state.TimerList.Head)->Element;
            if (due.Due >= start) {
                break;
            }
            (void)state.TimerList.Remove(0);
            TimerRecord* record = FindTimer(state.Timers, due.Id);
            if (record == nullptr) {
                continue;  // stopped: its entry is dropped when it comes due
            }
            // The job runs from a local: it may stop its own timer, which
            // destroys the record while the job is still running.
            DispatcherJob job = std::move(record->Job);
            job();
            record = FindTimer(state.Timers, due.Id);
            if (record == nullptr) {
                continue;
            }
            if (record->Repeat == 0) {
                (void)state.Timers.Remove(due.Id);
                continue;
            }
            record->Job = std::move(job);
            const DResult rearmed =
                InsertTimer(state.TimerList, DispatcherTimer{due.Due + due.Interval, due.Interval, due.Id});
            if (rearmed.IsFailure()) {
                (void)state.Timers.Remove(due.Id);
                SleepOutFrame(state, start, minimum_frame_ms);
                return rearmed;
            }
        }
    }
    for (DispatcherJob& job : jobs) {
        job();
    }
    ReleaseJobs(jobs);
    // The room is kept for the next swap unless a burst made it large: the
    // big blocks of the memory manager are few and meant for other uses.
    (void)jobs.Clear();
    if (jobs.Capacity() <= kSpareJobsKept && !state.Spare.IsValid()) {
        state.Spare = std::move(jobs);
    }
    jobs = DArray<DispatcherJob>();
    SleepOutFrame(state, start, minimum_frame_ms);
    return DResult(0);
}

void Dispatcher::SetThreadName(const char* name)
{
    if (name != nullptr) {
        os_thread_set_current_name(name);
    }
}

}  // namespace tk::async
