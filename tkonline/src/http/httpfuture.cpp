#include "tkonline/http/httpfuture.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/os/os.h"

namespace tk::http {

using core::DResult;
using utilities::DAllocator;
using utilities::DMemoryHandle;

using ValueTarget = ContinuationTarget<void(const HTTPResponse&)>;
using ErrorTarget = ContinuationTarget<void(const HTTPResponseError&)>;

struct HTTPFuture::State {
    std::atomic<int32_t> Count{1};
    os_critical_section Mutex;  // guards everything below
    HTTPResponse Value;
    HTTPResponseError Error;
    DArray<ValueTarget> ValueCallbacks{1};
    DArray<ErrorTarget> ErrorCallbacks{1};
    uint8_t Status = kFuturePending;

    bool HasStorage() const
    {
        return Value.HasStorage() && Error.HasStorage() && ValueCallbacks.IsValid() && ErrorCallbacks.IsValid();
    }
};

namespace {

template <class T>
void DropLast(DArray<T>& list)
{
    list[list.Size() - 1].~T();
    list.SetSizeUnchecked(list.Size() - 1);
}

template <class Target>
DResult Register(DArray<Target>& list, Target&& target)
{
    if (target.dispatcher.IsEmpty() || target.callable.IsEmpty()) {
        return DResult(core::kInvalidArgument);
    }
    if (!list.IsValid()) {
        return DResult(core::kNoStorage);
    }
    if (list.Size() == list.Capacity()) {
        const DResult grown = list.Reserve(list.Capacity() * 2);
        if (grown.IsFailure()) {
            return grown;
        }
    }
    return list.PushBack(std::move(target)).IsSuccess() ? DResult(0) : DResult(core::kAppendFailed);
}

// Settles a pending state under its lock: store(state) records the outcome
// and the status, and the registered continuations move out into values and
// errors. kFutureCompleted, with nothing changed, when it has settled before.
template <class StateT, class Store>
DResult Settle(StateT& state, Store store, DArray<ValueTarget>& values, DArray<ErrorTarget>& errors)
{
    os_critical_section_scope lock(state.Mutex);
    if (state.Status != kFuturePending) {
        return DResult(kFutureCompleted);
    }
    store(state);
    std::swap(values, state.ValueCallbacks);
    std::swap(errors, state.ErrorCallbacks);
    return DResult(0);
}

// Hands every target to deliver in order; stops at the first failure and
// returns it.
template <class Target, class Deliver>
DResult DeliverEach(const DArray<Target>& targets, Deliver deliver)
{
    for (const Target& target : targets) {
        const DResult delivered = deliver(target);
        if (delivered.IsFailure()) {
            return delivered;
        }
    }
    return DResult(0);
}

}  // namespace

DResult HTTPFuture::Create(HTTPFuture& out)
{
    out.Release();
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, sizeof(State));
    if (!block.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    State* const state = new (block.Get()) State();
    if (!state->HasStorage()) {
        state->~State();
        DAllocator::Get().Free(block);
        return DResult(core::kFailed);
    }
    out.m_state = state;
    return DResult(0);
}

HTTPFuture::HTTPFuture(const HTTPFuture& other) : m_state(other.m_state)
{
    if (m_state != nullptr) {
        m_state->Count.fetch_add(1, std::memory_order_relaxed);
    }
}

HTTPFuture::HTTPFuture(HTTPFuture&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}

HTTPFuture& HTTPFuture::operator=(HTTPFuture&& other) noexcept
{
    if (this != &other) {
        Release();
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}

void HTTPFuture::Release()
{
    State* const state = std::exchange(m_state, nullptr);
    if (state != nullptr && state->Count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        state->~State();
        DMemoryHandle block(state);
        DAllocator::Get().Free(block);
    }
}

uint8_t HTTPFuture::Status() const
{
    if (m_state == nullptr) {
        return kFutureRejected;
    }
    os_critical_section_scope lock(m_state->Mutex);
    return m_state->Status;
}

DResult HTTPFuture::DeliverValue(const HTTPFuture& future, const ValueTarget& target, bool run_inline)
{
    async::DispatcherJob job([future, target]() {
        const auto* const function = target.callable.Function();
        if (!future.IsEmpty() && function != nullptr && !function->IsEmpty()) {
            (*function)(future.m_state->Value);
        }
    });
    return async::Dispatcher::Instance().Post(target.dispatcher, std::move(job), run_inline);
}

DResult HTTPFuture::DeliverError(const HTTPFuture& future, const ErrorTarget& target, bool run_inline)
{
    async::DispatcherJob job([future, target]() {
        const auto* const function = target.callable.Function();
        if (!future.IsEmpty() && function != nullptr && !function->IsEmpty()) {
            (*function)(future.m_state->Error);
        }
    });
    return async::Dispatcher::Instance().Post(target.dispatcher, std::move(job), run_inline);
}

DResult HTTPFuture::Then(const ValueCallback& on_value, const ErrorCallback& on_error)
{
    if (on_value.IsEmpty() || on_error.IsEmpty() || m_state == nullptr) {
        return DResult(core::kInvalidArgument);
    }
    uint8_t status = kFuturePending;
    {
        const os_critical_section_scope lock(m_state->Mutex);
        status = m_state->Status;
        if (status == kFuturePending) {
            DResult result = Register(m_state->ValueCallbacks, ValueTarget::ForCurrentThread(ValueCallback(on_value)));
            if (result.IsFailure()) {
                return result;
            }
            result = Register(m_state->ErrorCallbacks, ErrorTarget::ForCurrentThread(ErrorCallback(on_error)));
            if (result.IsFailure()) {
                if (m_state->ValueCallbacks.Size() == 0) {
                    return DResult(kFutureTargetMissing);
                }
                DropLast(m_state->ValueCallbacks);
            }
            return result;
        }
    }
    // Settled: the continuation is delivered outside the lock.
    switch (status) {
        case kFutureResolved: {
            const ValueTarget target = ValueTarget::ForCurrentThread(ValueCallback(on_value));
            if (target.dispatcher.IsEmpty() || target.callable.IsEmpty()) {
                return DResult(core::kInvalidArgument);
            }
            return DeliverValue(*this, target, false);
        }
        case kFutureRejected: {
            const ErrorTarget target = ErrorTarget::ForCurrentThread(ErrorCallback(on_error));
            if (target.dispatcher.IsEmpty() || target.callable.IsEmpty()) {
                return DResult(core::kInvalidArgument);
            }
            return DeliverError(*this, target, false);
        }
        default:
            return DResult(0);
    }
}

DResult HTTPFuture::Resolve(const HTTPResponse& response)
{
    if (m_state == nullptr) {
        return DResult(kFutureMissing);
    }
    DArray<ValueTarget> values(1);
    DArray<ErrorTarget> errors(1);
    if (!values.IsValid() || !errors.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    HTTPResponse copy(response);
    const DResult settled = Settle(
        *m_state,
        [&copy](State& state) {
            state.Value = std::move(copy);
            state.Status = kFutureResolved;
        },
        values, errors);
    if (settled.IsFailure()) {
        return settled;
    }
    return DeliverEach(values, [this](const ValueTarget& target) { return DeliverValue(*this, target, true); });
}

DResult HTTPFuture::Reject(const HTTPResponseError& error)
{
    if (m_state == nullptr) {
        return DResult(kFutureMissing);
    }
    DArray<ValueTarget> values(1);
    DArray<ErrorTarget> errors(1);
    if (!values.IsValid() || !errors.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    HTTPResponseError copy(error);
    const DResult settled = Settle(
        *m_state,
        [&copy](State& state) {
            state.Error = std::move(copy);
            state.Status = kFutureRejected;
        },
        values, errors);
    if (settled.IsFailure()) {
        return settled;
    }
    return DeliverEach(errors, [this](const ErrorTarget& target) { return DeliverError(*this, target, true); });
}

DResult HTTPFuture::Abandon()
{
    if (m_state == nullptr) {
        return DResult(kFutureMissing);
    }
    DArray<ValueTarget> values;
    DArray<ErrorTarget> errors;
    return Settle(
        *m_state, [](State& state) { state.Status = kFutureRejected; }, values, errors);
}

}  // namespace tk::http
