// The telemetry client: a handshake with the telemetry service, then game
// events gathered into batches and posted every few seconds, on a worker
// thread of its own ("Telemetry"). Batches that could not be delivered wait
// in a bounded spool on disk and are posted again.
//
// Game threads call only CreateClient, Initialize, AddEvent, SetContext and
// ReleaseClient; everything else runs on the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <thread>

#include "platform/os/os.h"
#include "tkonline/async/dispatcher.h"
#include "tkonline/core/dassert.h"
#include "tkonline/core/dresult.h"
#include "tkonline/http/httpcontext.h"
#include "tkonline/json/djsonschema.h"
#include "tkonline/json/djsonvalue.h"
#include "tkonline/ovra/dplatform.h"
#include "tkonline/telemetry/telemetry_spool.h"

namespace tk::telemetry {

using core::DResult;
using utilities::DJSONValue;
using utilities::DString;

enum TelemetryCode : int32_t {
    kTelemetryBatchFull = -857,
    kTelemetryPropertiesFull = -858,
    kTelemetryReservedType = -859,
    kTelemetryReservedKey = -860,
    kTelemetryEmptyType = -861,
    kTelemetryEmptyKey = -862,
    kTelemetryStoppedEvent = -864,
    kTelemetryStoppedContext = -865,
    kTelemetrySetupFailed = -866,
    kTelemetryWorkerHeld = -867,
};

enum class TelemetryState : int32_t { Handshaking = 2, Running = 4, Stopped = 5 };

// Request tags: a request counts only while the state equals its tag.
enum TelemetryTag : int32_t { kTagHandshake = 2, kTagBatch = 4 };

// Longest endpoint text: "https://" + a host name + ":65535".
inline constexpr uint32_t kMaxEndpointLength = 272;
// The batch's own bytes beyond its events: what "tst" may still use.
inline constexpr uint32_t kBatchReserve = 41;
// The largest block of the library's pools, less its terminator.
inline constexpr uint32_t kLargestBatchSize = 2000015;

// True for "https://host[:port]": no path, query, fragment, user
// information or trailing slash, printable ASCII, a port of 1-65535.
bool IsValidEndpoint(const char* text);

// The process-wide endpoint every default-constructed settings object reads;
// set before CreateClient. Empty (nothing is sent anywhere) until set.
void SetTelemetryEndpoint(const char* endpoint);
// The spool's folder; empty means <config>/skyline/telemetry.
void SetTelemetrySpoolFolder(const char* folder);
// The spool folder in use: the one set, or the default (empty text when the
// configuration folder is unknown). Fits 1,024 bytes.
void TelemetrySpoolFolder(char* out, uint32_t size);
// For tests: the HTTP transport settings of the client's context and the
// clock of its worker thread (virtual time). Null restores the defaults.
void SetTelemetryTestSeams(const http::HTTPTestTransport* transport, const async::DispatcherClock* clock);

struct TelemetrySettings {
    // The defaults, and the process-wide endpoint.
    TelemetrySettings();

    uint32_t MaxBatchSize = 2000000;
    uint32_t MaxPropertySize = 1000000;
    uint32_t MaxReHandshakes = 1;
    uint32_t FailedBatchesBeforeReHandshake = 3;
    uint32_t MaxResends = 3;
    uint32_t MaxRequestsInFlight = 3;
    int64_t BatchIntervalMs = 5000;
    int64_t HeartbeatMs = 5 * 60 * 1000;
    int64_t SessionIdleMs = 30 * 60 * 1000;
    SpoolLimits Spool;
    char Endpoint[kMaxEndpointLength + 1] = {};
};

class TelemetryClient {
public:
    TelemetryClient() = default;
    TelemetryClient(const TelemetryClient&) = delete;
    TelemetryClient& operator=(const TelemetryClient&) = delete;
    ~TelemetryClient();

    // Starts the worker and waits for its set-up: 0, -867 while a worker is
    // held (also after a failed start), -866 when the set-up failed, -999
    // for settings that would break the loops.
    DResult Initialize(const ovra::AppIdentity& identity, const TelemetrySettings& settings);
    // Queues one event of `type` carrying `data` (its JSON text).
    DResult AddEvent(const char* type, const DJSONValue& data);
    // Sets one context value, sent in "s" from the next batch on and
    // announced by a "tsc" event now.
    DResult SetContext(const char* key, const DJSONValue& value);
    // Only on the worker; elsewhere it changes nothing.
    void SetState(TelemetryState state);

    // Read-only views, for tests and diagnostics.
    TelemetryState State() const { return static_cast<TelemetryState>(m_state.load()); }
    uint32_t RequestsInFlight() const { return m_in_flight_view.load(); }
    uint32_t FailedBatches() const { return m_failed_view.load(); }
    uint32_t ReHandshakes() const { return m_rehandshake_view.load(); }
    uint64_t EventsSubmitted();
    SpoolCounts SpoolState();
    bool IsWorkerRunning() const { return !m_stop.load(); }

private:
    friend class TelemetryManager;
    struct Request;
    using PropertyMap = utilities::DHashSet<utilities::DHashMapPair<DString, DString>>;
    using NameSet = utilities::DHashSet<utilities::DHashMapPair<DString, uint8_t>>;

    void WorkerMain(std::promise<DResult>* started);
    DResult Setup();
    void Tick();
    void StopWorker();
    int64_t Now() const;

    DResult BuildIdentity();
    void SendHandshake();
    bool HandleHandshakeReply(const http::HTTPResponse& response);
    void ScheduleHandshakeRetry();
    void CancelHandshakeRetry();

    DResult CheckEvent(const char* type, bool internal) const;
    DResult QueueEvent(const char* type, const char* datum, bool internal, bool bypass);
    DResult StoreContext(const char* key, const char* value);
    DResult BeginBatch();
    void AddSessionStart();
    void EnterRunning();
    void SendBatch();
    bool PostSpooled();
    DString TakeBatchBody();

    bool BuildBatchRequest(Request& request, DString&& body);
    DResult SubmitRequest(Request& request);
    DResult SendRequest(Request& request);
    void RequestEnded(int32_t tag, uint64_t spool_id);
    void OnResponse(uint64_t sequence, int32_t tag, uint32_t attempts, uint64_t spool_id,
                    const http::HTTPResponse& response);
    void OnTransportError(uint64_t sequence, int32_t tag, uint32_t attempts, uint64_t spool_id,
                          const http::HTTPResponseError& error);
    bool EndedOutOfState(int32_t tag, uint64_t spool_id);
    void RebuildAndRetry(const http::HTTPRequest& sent, uint64_t sequence, int32_t tag, uint32_t attempts,
                         uint64_t spool_id);
    void Abandon(int32_t tag, uint64_t spool_id, const DString& body);
    void RetryOrGiveUp(Request& request);
    void CountFailedBatch();
    void BatchFailed(uint64_t spool_id, const DString& body);
    void BatchRefused(uint64_t spool_id, const DString& body);
    void KeepUnsent();
    void PublishCounters();

    os_critical_section m_mutex;
    PropertyMap m_properties;
    PropertyMap m_pending_context;
    ovra::PlatformPtr m_platform;
    DString m_batch;
    DString m_handshake_body;
    uint64_t m_events_submitted = 0;
    uint64_t m_requests_made = 0;
    uint64_t m_property_size = 0;
    uint32_t m_handshake_retries = 0;
    uint32_t m_rehandshakes = 0;
    uint32_t m_failed_batches = 0;
    std::atomic<int32_t> m_state{static_cast<int32_t>(TelemetryState::Stopped)};
    bool m_batch_has_events = false;
    struct Session {
        DString sid;
        DString turi;
        DString topic;
        http::HTTPContextPtr http;
        int64_t last_request_ns = 0;
        uint32_t in_flight = 0;
    } m_session;
    uint64_t m_batch_timer = 0;
    uint64_t m_heartbeat_timer = 0;
    uint64_t m_retry_timer = 0;
    struct Configuration {
        TelemetrySettings settings;
        NameSet whitelist;
        bool usc_present = false;
        bool whitelist_present = false;
    } m_config;
    std::thread m_worker;
    std::atomic<std::thread::id> m_worker_id{};
    std::atomic<bool> m_stop{true};

    TelemetrySpool m_spool;
    DString m_app_name;
    DString m_build_label;
    bool m_start_failed = false;
    async::DispatcherClock m_clock;  // the worker's, when a test set one
    bool m_has_clock = false;
    uint64_t m_unspooled_in_flight = 0;
    std::atomic<uint32_t> m_in_flight_view{0};
    std::atomic<uint32_t> m_failed_view{0};
    std::atomic<uint32_t> m_rehandshake_view{0};
};

struct TelemetryHandle {
    TelemetryClient* client = nullptr;
    uint32_t id = 0;
};

// A socket record kept as its platform has it; nothing here opens it.
struct TelemetrySocket {
    int64_t descriptor = -1;
    bool open = false;
    char texts[2][64] = {};
    // Closes the socket only when the platform's socket layer was started,
    // which it never is here: false, nothing done.
    bool Close();
};

class TelemetryManager {
public:
    size_t RequiredMemorySize() const;
    bool InitializeMemory(void* memory);
    bool IsMemoryInitialized();
    void SetAssertHandler(core::AssertHandler handler);
    void SetLogHandler(core::LogHandler handler);

    // The one client slot: none unless memory is initialised and no client
    // is alive.
    TelemetryHandle* CreateClient();
    // Releases the client (joining its worker); false for an empty handle or
    // a stale id. The caller's pointer is cleared.
    bool ReleaseClient(TelemetryHandle*& handle);

    uint32_t ClientsCreated() const { return m_created; }
    uint32_t ClientsAlive() const { return m_alive; }

private:
    TelemetryHandle m_slot;
    TelemetrySocket m_socket;
    uint32_t m_created = 0;
    uint32_t m_alive = 0;
    os_critical_section m_mutex;
};

TelemetryManager& GetTelemetryManager();

// The handshake reply schema, loaded with the first client and released
// with the last. Its "$id" is the endpoint.
class SharedHandshakeSchema {
public:
    static SharedHandshakeSchema& Get();
    DResult Load(const char* endpoint);
    void Release();
    const utilities::DJSONSchema* Schema() const { return m_loaded ? &m_schema : nullptr; }
    uint32_t Loads() const { return m_loads; }

private:
    os_critical_section m_mutex;
    utilities::DJSONSchema m_schema;
    bool m_loaded = false;
    uint32_t m_loads = 0;
};

// The schema's text for an endpoint ("$id").
DString HandshakeSchemaText(const char* endpoint);

}  // namespace tk::telemetry
