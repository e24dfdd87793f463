// HTTPFuture: the shared, counted result of one HTTP request. The HTTP
// worker completes it; callbacks registered with Then run on the dispatcher
// thread that registered them, as posted jobs.
#pragma once

#include <cstdint>

#include "tkonline/async/dfunction.h"
#include "tkonline/async/dispatcher.h"
#include "tkonline/core/dresult.h"
#include "tkonline/http/httptypes.h"

namespace tk::http {

using ValueCallback = utilities::DFunction<void(const HTTPResponse&)>;
using ErrorCallback = utilities::DFunction<void(const HTTPResponseError&)>;

enum HTTPFutureCode : int32_t {
    kFutureTargetMissing = -982,
    kFutureMissing = -997,
    kFutureCompleted = -998,
};

enum HTTPFutureStatus : uint8_t { kFuturePending = 0, kFutureResolved = 1, kFutureRejected = 2 };

// A callback bound to the dispatcher of the thread that registered it.
template <class Signature>
struct ContinuationTarget {
    async::DispatcherHandle dispatcher;
    utilities::SharedCallable<Signature> callable;

    // For the calling thread: an empty dispatcher when it is not one, an
    // empty callable when no block could be had.
    static ContinuationTarget ForCurrentThread(utilities::DFunction<Signature>&& function)
    {
        ContinuationTarget target;
        target.dispatcher = async::Dispatcher::Instance().CurrentDispatcher();
        target.callable = utilities::SharedCallable<Signature>::Make(function);
        return target;
    }
};

class HTTPFuture {
public:
    HTTPFuture() = default;
    // A new pending state with this as its only reference: 0, -1000 without
    // a block, -1 when its slots or lists lack storage.
    static core::DResult Create(HTTPFuture& out);

    HTTPFuture(const HTTPFuture& other);  // one more reference
    HTTPFuture(HTTPFuture&& other) noexcept;
    HTTPFuture& operator=(HTTPFuture&& other) noexcept;
    HTTPFuture& operator=(const HTTPFuture&) = delete;
    ~HTTPFuture() { Release(); }

    bool IsEmpty() const { return m_state == nullptr; }
    void Release();

    core::DResult Then(const ValueCallback& on_value, const ErrorCallback& on_error);
    core::DResult Resolve(const HTTPResponse& response);
    core::DResult Reject(const HTTPResponseError& error);
    // Completes as rejected without calling any callback.
    core::DResult Abandon();
    uint8_t Status() const;

private:
    struct State;
    static core::DResult DeliverValue(const HTTPFuture& future,
                                      const ContinuationTarget<void(const HTTPResponse&)>& target, bool run_inline);
    static core::DResult DeliverError(const HTTPFuture& future,
                                      const ContinuationTarget<void(const HTTPResponseError&)>& target,
                                      bool run_inline);

    State* m_state = nullptr;
};

}  // namespace tk::http
