// The telemetry client: lifecycle on its worker, the handshake, events and
// batches, and the requests with their retries and the spool.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "platform/os/os.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/ovra/dsha256.h"
#include "tkonline/telemetry/telemetry.h"
#include "tkonline/text/dformat.h"

namespace tk::telemetry {

using http::HTTPHeader;
using http::HTTPRequest;
using http::HTTPResponse;
using http::HTTPResponseError;
using utilities::DArray;
using utilities::DHashMapPair;
using utilities::DJSONMember;
using utilities::DJSONObject;
using utilities::DJSONQuery;

namespace {

constexpr int64_t kTickNs = 16 * 1000000;
constexpr int32_t kRequestTimeoutMs = 5000;
constexpr uint32_t kMaxHeaderValue = 256;
constexpr int64_t kRetryDelaysMs[] = {60 * 1000, 5 * 60 * 1000, 10 * 60 * 1000};
constexpr const char* kReservedTypes[] = {"tst", "tsc", "thb"};
constexpr const char* kReservedKeys[] = {"sec", "gid", "bid", "pid", "uid"};

struct Seams {
    os_critical_section Mutex;
    http::HTTPTestTransport Transport;
    bool HasTransport = false;
    async::DispatcherClock Clock;
    bool HasClock = false;
};

Seams& TheSeams()
{
    static Seams seams;
    return seams;
}

bool IsOneOf(const char* text, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(text, list[i]) == 0) {
            return true;
        }
    }
    return false;
}

// 1-256 bytes of 0x21-0x7E: safe as a header value and in a URL path.
bool IsPlainToken(const DString& text, uint32_t max_length)
{
    if (!text.IsValid() || text.Length() == 0 || text.Length() > max_length) {
        return false;
    }
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// The endpoint text followed by the path; empty when either is missing.
DString JoinURL(const char* base, const DString& path)
{
    if (base == nullptr || !path.IsValid()) {
        return DString();
    }
    if (base[0] == 0) {
        return DString(path);
    }
    DString url(base);
    if (!url.IsValid() || (!path.IsEmpty() && url.Append(path).IsFailure())) {
        return DString();
    }
    return url;
}

// Quotes, backslashes and control characters need escaping in JSON text.
bool NeedsEscaping(const char* text)
{
    for (const char* at = text; *at != 0; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F) {
            return true;
        }
    }
    return false;
}

uint64_t MillisecondsSince1970()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

DResult SetText(utilities::DHashSet<DHashMapPair<DString, DString>>& map, const char* key, DString&& value)
{
    using Map = utilities::DHashSet<DHashMapPair<DString, DString>>;
    (void)map.Remove(Map::Traits::FromText(key));
    DString owned_key(key);
    if (!owned_key.IsValid() || !value.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    return map.SetImpl(DHashMapPair<DString, DString>(std::move(owned_key), std::move(value)));
}

}  // namespace

void SetTelemetryTestSeams(const http::HTTPTestTransport* transport, const async::DispatcherClock* clock)
{
    Seams& seams = TheSeams();
    os_critical_section_scope lock(seams.Mutex);
    seams.HasTransport = transport != nullptr;
    seams.Transport = transport ? *transport : http::HTTPTestTransport{};
    seams.HasClock = clock != nullptr;
    seams.Clock = clock ? *clock : async::DispatcherClock{};
}

struct TelemetryClient::Request {
    HTTPRequest http;
    uint64_t sequence = 0;
    uint32_t attempts = 0;
    int32_t tag = 0;
    uint64_t spool_id = 0;  // the batch's spool file; 0 when it has none
};

// ---- lifecycle ----

TelemetryClient::~TelemetryClient()
{
    m_stop.store(true);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    os_critical_section_scope lock(m_mutex);
    KeepUnsent();
    // The HTTP worker stops before anything its transfers point at goes.
    m_session.http.reset();
    m_spool.Close();
}

DResult TelemetryClient::Initialize(const ovra::AppIdentity& identity, const TelemetrySettings& settings)
{
    if (!m_stop.load() || m_start_failed || m_worker.joinable()) {
        return DResult(kTelemetryWorkerHeld);
    }
    if (settings.BatchIntervalMs < 1 || settings.HeartbeatMs < 60 * 1000 || settings.SessionIdleMs < 60 * 1000 ||
        settings.MaxBatchSize > kLargestBatchSize || settings.MaxBatchSize <= kBatchReserve) {
        return DResult(core::kInvalidArgument);
    }
    {
        os_critical_section_scope lock(m_mutex);
        // The numbers only: the endpoint stays the one this client was made with.
        char endpoint[sizeof m_config.settings.Endpoint];
        std::memcpy(endpoint, m_config.settings.Endpoint, sizeof endpoint);
        m_config.settings = settings;
        std::memcpy(m_config.settings.Endpoint, endpoint, sizeof endpoint);
        m_app_name = DString(identity.Name ? identity.Name : "");
        m_build_label = DString(identity.BuildLabel ? identity.BuildLabel : "");
    }
    std::promise<DResult> started;
    std::future<DResult> result = started.get_future();
    m_stop.store(false);
    m_worker = std::thread(&TelemetryClient::WorkerMain, this, &started);
    const DResult setup = result.get();
    if (setup.IsFailure()) {
        m_start_failed = true;
        m_stop.store(true);
        m_worker.join();
        return DResult(setup.Code == core::kInvalidArgument ? int32_t{core::kInvalidArgument}
                                                            : int32_t{kTelemetrySetupFailed});
    }
    return DResult(0);
}

void TelemetryClient::WorkerMain(std::promise<DResult>* started)
{
    m_worker_id.store(std::this_thread::get_id());
    const async::DispatcherHandle handle = async::Dispatcher::Instance().CreateDispatcher("Telemetry");
    {
        Seams& seams = TheSeams();
        os_critical_section_scope lock(seams.Mutex);
        if (seams.HasClock) {
            async::Dispatcher::Instance().SetClock(&seams.Clock);
            m_clock = seams.Clock;
            m_has_clock = true;
        }
    }
    const DResult setup = handle.IsEmpty() ? DResult(core::kFailed) : Setup();
    if (setup.IsFailure()) {
        {
            os_critical_section_scope lock(m_mutex);
            m_session.http.reset();
        }
        started->set_value(setup);
        return;
    }
    // Handshaking before Initialize returns: events raised right after it
    // are gathered, not refused as if the client had stopped.
    SetState(TelemetryState::Handshaking);
    started->set_value(DResult(0));
    while (!m_stop.load()) {
        Tick();
    }
    SetState(TelemetryState::Stopped);
}

int64_t TelemetryClient::Now() const
{
    if (m_has_clock) {
        return m_clock.Now(m_clock.Context);
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

DResult TelemetryClient::Setup()
{
    os_critical_section_scope lock(m_mutex);
    const DResult schema = SharedHandshakeSchema::Get().Load(m_config.settings.Endpoint);
    if (schema.IsFailure()) {
        return schema;
    }
    {
        Seams& seams = TheSeams();
        os_critical_section_scope seams_lock(seams.Mutex);
        m_session.http = seams.HasTransport ? http::CURLLibrary::Get().CreateContext(seams.Transport)
                                            : http::CURLLibrary::Get().CreateContext();
    }
    if (!m_session.http) {
        return DResult(core::kOutOfMemory);
    }
    if (!m_session.http->IsRunning()) {
        return DResult(http::kHTTPNotRunning);
    }
    if (!m_platform) {
        m_platform = ovra::CreatePlatform(ovra::GetPlatformSettings());
        if (!m_platform) {
            return DResult(core::kOutOfMemory);
        }
    }
    m_properties = PropertyMap(16);
    m_pending_context = PropertyMap(8);
    m_config.whitelist = NameSet(8);
    if (!m_properties.HasStorage() || !m_pending_context.HasStorage() || !m_config.whitelist.HasStorage()) {
        return DResult(core::kOutOfMemory);
    }
    const DResult identity = BuildIdentity();
    if (identity.IsFailure()) {
        return identity;
    }
    if (m_batch.Reserve(m_config.settings.MaxBatchSize + 1).IsFailure()) {
        return DResult(core::kOutOfMemory);
    }
    if (BeginBatch().IsFailure()) {
        return DResult(core::kOutOfMemory);
    }
    // A batch that cannot hold its own head and a session start never goes.
    if (m_batch.Length() + kBatchReserve >= m_config.settings.MaxBatchSize) {
        return DResult(core::kInvalidArgument);
    }
    char folder[1024];
    TelemetrySpoolFolder(folder, sizeof folder);
    (void)m_spool.Open(folder, m_config.settings.Spool, m_config.settings.MaxBatchSize);
    PublishCounters();
    return DResult(0);
}

void TelemetryClient::Tick()
{
    if (!m_session.http || !m_session.http->IsRunning()) {
        StopWorker();
        return;
    }
    const int64_t start = Now();
    if (async::Dispatcher::Instance().Update(true, 0).IsFailure()) {
        StopWorker();
        return;
    }
    const int64_t left = start + kTickNs - Now();
    if (left > 0) {
        if (m_has_clock) {
            m_clock.SleepFor(m_clock.Context, left);
        } else {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
    }
}

void TelemetryClient::StopWorker()
{
    m_stop.store(true);
    if (std::this_thread::get_id() != m_worker_id.load() && m_worker.joinable()) {
        m_worker.join();
    }
}

void TelemetryClient::SetState(TelemetryState state)
{
    if (std::this_thread::get_id() != m_worker_id.load()) {
        return;
    }
    os_critical_section_scope lock(m_mutex);
    if (State() == state) {
        return;
    }
    m_state.store(static_cast<int32_t>(state));
    m_handshake_retries = 0;
    m_failed_batches = 0;
    CancelHandshakeRetry();
    switch (state) {
        case TelemetryState::Handshaking:
            SendHandshake();
            break;
        case TelemetryState::Running:
            EnterRunning();
            break;
        case TelemetryState::Stopped:
            m_rehandshakes = 0;
            if (m_session.http) {
                (void)m_session.http->Stop();
            }
            break;
    }
    PublishCounters();
}

void TelemetryClient::PublishCounters()
{
    m_in_flight_view.store(m_session.in_flight);
    m_failed_view.store(m_failed_batches);
    m_rehandshake_view.store(m_rehandshakes);
}

uint64_t TelemetryClient::EventsSubmitted()
{
    os_critical_section_scope lock(m_mutex);
    return m_events_submitted;
}

SpoolCounts TelemetryClient::SpoolState()
{
    os_critical_section_scope lock(m_mutex);
    return m_spool.Counts();
}

// What leaves with the client: the batch being built goes to the spool (the
// ones in flight are there already), and batches in flight that had no file
// are lost and counted.
void TelemetryClient::KeepUnsent()
{
    if (m_batch_has_events && m_batch.IsValid() && m_batch.Append("]}", 2).IsSuccess()) {
        (void)m_spool.Add(m_batch.Data(), m_batch.Length(), true);
    }
    m_batch_has_events = false;
    m_spool.CountDropped(m_unspooled_in_flight);
    m_unspooled_in_flight = 0;
}

// ---- the handshake ----

DResult TelemetryClient::BuildIdentity()
{
    ovra::UserIDRef user;
    if (m_platform->GetUserID(user).IsFailure() || user.Get() == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    const DString user_text = user.Get()->GetText();
    if (!user_text.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    const DString uid = utilities::EqualsText(user_text, "0") ? DString("0") : ovra::SHA256Hex(user_text);
    const ovra::PlatformDescription description = ovra::GetPlatformDescription();
    const DString bid = utilities::FormatString("%s-%s", m_build_label.Data(), "2.0.0");
    const DString pid = utilities::FormatString("%s-%s", description.Family, m_platform->GetName());
    if (!uid.IsValid() || !bid.IsValid() || !pid.IsValid() || !m_app_name.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    const char* const keys[] = {"gid", "bid", "pid", "uid"};
    const DString* const values[] = {&m_app_name, &bid, &pid, &uid};
    DJSONObject body(8);
    for (uint32_t i = 0; i < 4; ++i) {
        const utilities::DJSONValue value(values[i]->Data());
        DString text = utilities::ToJSON(value, true);
        if (!text.IsValid() ||
            body.SetImpl(DJSONMember(DString(keys[i]), utilities::DJSONValue(values[i]->Data()))).IsFailure() ||
            SetText(m_properties, keys[i], std::move(text)).IsFailure()) {
            return DResult(core::kOutOfMemory);
        }
    }
    m_handshake_body = utilities::ToJSON(utilities::DJSONValue(std::move(body)), false);
    if (!m_handshake_body.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    m_property_size = 0;
    for (const auto& pair : m_properties) {
        m_property_size += pair.Key.Length() + pair.Value.Length();
    }
    return DResult(0);
}

void TelemetryClient::SendHandshake()
{
    if (State() != TelemetryState::Handshaking) {
        return;
    }
    Request request;
    DArray<HTTPHeader> headers(2);
    const DString url = JoinURL(m_config.settings.Endpoint, DString("/handshake"));
    if (headers.PushBack(HTTPHeader("Content-Type", "application/json")).IsFailure() ||
        headers.PushBack(HTTPHeader("X-TVersion", "1.0")).IsFailure() || !url.IsValid()) {
        ScheduleHandshakeRetry();
        return;
    }
    request.http =
        HTTPRequest(url.Data(), std::move(headers), m_handshake_body.Data(), http::kHTTPPost, kRequestTimeoutMs);
    request.tag = kTagHandshake;
    request.sequence = ++m_requests_made;
    if (!request.http.IsValid() || SubmitRequest(request).IsFailure()) {
        // A refused send would otherwise leave the handshake waiting for ever.
        ScheduleHandshakeRetry();
    }
}

bool TelemetryClient::HandleHandshakeReply(const HTTPResponse& response)
{
    const DString& body = response.Body();
    if (!body.IsValid() || body.IsEmpty()) {
        return false;
    }
    const utilities::DJSONValue reply = utilities::ParseJSON(body.Data(), true);
    const utilities::DJSONSchema* const schema = SharedHandshakeSchema::Get().Schema();
    if (!reply.IsObject() || schema == nullptr || schema->Validate(reply).IsFailure()) {
        return false;
    }
    // No members beyond the schema's own ("additionalProperties": false).
    static constexpr const char* kKnown[] = {"sid", "turi", "topic", "whitelist", "usc"};
    for (const DJSONMember& member : *reply.GetObject()) {
        if (!IsOneOf(member.Key.Data(), kKnown, sizeof kKnown / sizeof kKnown[0])) {
            return false;
        }
    }
    const DString* const sid = reply.Member("sid")->GetString();
    const DString* const turi = reply.Member("turi")->GetString();
    const DString* const topic = reply.Member("topic")->GetString();
    // "sid" and "topic" become header values and "turi" part of the URL: no
    // control characters, spaces or bytes beyond ASCII.
    if (sid == nullptr || turi == nullptr || topic == nullptr || !IsPlainToken(*sid, kMaxHeaderValue) ||
        !IsPlainToken(*topic, kMaxHeaderValue) || !IsPlainToken(*turi, UINT32_MAX - 1)) {
        return false;
    }
    NameSet whitelist(8);
    bool whitelist_present = false;
    if (const utilities::DJSONValue* list = reply.Member("whitelist")) {
        whitelist_present = true;
        for (const utilities::DJSONValue& item : *list->GetArray()) {
            const DString* const name = item.GetString();
            if (name == nullptr || whitelist.SetImpl(DHashMapPair<DString, uint8_t>(DString(*name), 1)).IsFailure()) {
                return false;
            }
        }
    }
    m_session.sid = DString(*sid);
    m_session.turi = DString(*turi);
    m_session.topic = DString(*topic);
    if (!m_session.sid.IsValid() || !m_session.turi.IsValid() || !m_session.topic.IsValid()) {
        return false;
    }
    // Stored as the service sent it; no event is held back by it.
    m_config.whitelist = std::move(whitelist);
    m_config.whitelist_present = whitelist_present;
    m_config.usc_present = reply.Member("usc") != nullptr;
    return true;
}

void TelemetryClient::ScheduleHandshakeRetry()
{
    if (m_handshake_retries >= sizeof kRetryDelaysMs / sizeof kRetryDelaysMs[0]) {
        SetState(TelemetryState::Stopped);
        return;
    }
    CancelHandshakeRetry();
    const int64_t delay_ns = kRetryDelaysMs[m_handshake_retries] * 1000000;
    const DResult started = async::Dispatcher::Instance().StartTimer(m_retry_timer, async::DispatcherJob([this] {
                                                                         os_critical_section_scope lock(m_mutex);
                                                                         m_retry_timer = 0;
                                                                         SendHandshake();
                                                                     }),
                                                                     delay_ns, false);
    if (started.IsFailure()) {
        SetState(TelemetryState::Stopped);
        return;
    }
    ++m_handshake_retries;
}

void TelemetryClient::CancelHandshakeRetry()
{
    async::Dispatcher::Instance().StopTimer(m_retry_timer);
}

// ---- events and batches ----

DResult TelemetryClient::CheckEvent(const char* type, bool internal) const
{
    if (type == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    if (type[0] == 0) {
        return DResult(kTelemetryEmptyType);
    }
    if (!internal && IsOneOf(type, kReservedTypes, sizeof kReservedTypes / sizeof kReservedTypes[0])) {
        return DResult(kTelemetryReservedType);
    }
    return DResult(0);
}

DResult TelemetryClient::AddEvent(const char* type, const DJSONValue& data)
{
    if (!data.IsValid()) {
        os_critical_section_scope lock(m_mutex);
        ++m_events_submitted;
        return DResult(core::kOutOfMemory);
    }
    const DString datum = utilities::ToJSON(data, true);
    if (!datum.IsValid()) {
        os_critical_section_scope lock(m_mutex);
        ++m_events_submitted;
        return DResult(core::kOutOfMemory);
    }
    return QueueEvent(type, datum.Data(), false, false);
}

DResult TelemetryClient::QueueEvent(const char* type, const char* datum, bool internal, bool /*bypass*/)
{
    os_critical_section_scope lock(m_mutex);
    ++m_events_submitted;
    if (State() == TelemetryState::Stopped) {
        return DResult(kTelemetryStoppedEvent);
    }
    const DResult checked = CheckEvent(type, internal);
    if (checked.IsFailure()) {
        return checked;
    }
    if (datum == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    // The event's text is written straight into the batch, piece by piece:
    // ,{"type":"<type>","t":<ms since 1970>,"d":<datum>} with the comma only
    // after the first event. A type that needs no escaping is used as is.
    DString escaped;
    const char* type_text = type;
    if (NeedsEscaping(type)) {
        escaped = utilities::EscapeText(type, UINT32_MAX - 1);
        if (!escaped.IsValid()) {
            return DResult(core::kOutOfMemory);
        }
        type_text = escaped.Data();
    }
    char time_text[24];
    const int time_length =
        std::snprintf(time_text, sizeof time_text, "%llu", static_cast<unsigned long long>(MillisecondsSince1970()));
    static constexpr char kTypeOpen[] = "{\"type\":\"";
    static constexpr char kTimeOpen[] = "\",\"t\":";
    static constexpr char kDatumOpen[] = ",\"d\":";
    const bool first = !m_batch_has_events;
    const uint32_t type_length = static_cast<uint32_t>(std::strlen(type_text));
    const uint32_t datum_length = static_cast<uint32_t>(std::strlen(datum));
    const uint64_t n = (first ? 0u : 1u) + (sizeof kTypeOpen - 1) + type_length + (sizeof kTimeOpen - 1) +
                       static_cast<uint32_t>(time_length) + (sizeof kDatumOpen - 1) + datum_length + 1;
    const uint64_t with_close = static_cast<uint64_t>(m_batch.Length()) + 2 + n;
    const uint64_t limit = m_config.settings.MaxBatchSize;
    const bool session_start = internal && std::strcmp(type, "tst") == 0;
    if (with_close > limit - kBatchReserve && !(session_start && with_close <= limit)) {
        return DResult(kTelemetryBatchFull);
    }
    const uint32_t before = m_batch.Length();
    const bool appended = (first || m_batch.Append(',').IsSuccess()) &&
                          m_batch.Append(kTypeOpen, sizeof kTypeOpen - 1).IsSuccess() &&
                          m_batch.Append(type_text, type_length).IsSuccess() &&
                          m_batch.Append(kTimeOpen, sizeof kTimeOpen - 1).IsSuccess() &&
                          m_batch.Append(time_text, static_cast<uint32_t>(time_length)).IsSuccess() &&
                          m_batch.Append(kDatumOpen, sizeof kDatumOpen - 1).IsSuccess() &&
                          m_batch.Append(datum, datum_length).IsSuccess() && m_batch.Append('}').IsSuccess();
    if (!appended) {
        m_batch.SetLengthWithinRoom(before);
        return DResult(core::kOutOfMemory);
    }
    m_batch_has_events = true;
    return DResult(0);
}

DResult TelemetryClient::SetContext(const char* key, const DJSONValue& value)
{
    if (!value.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    const DString text = utilities::ToJSON(value, true);
    if (!text.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    return StoreContext(key, text.Data());
}

DResult TelemetryClient::StoreContext(const char* key, const char* value)
{
    os_critical_section_scope lock(m_mutex);
    if (State() == TelemetryState::Stopped) {
        return DResult(kTelemetryStoppedContext);
    }
    if (key == nullptr || value == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    if (key[0] == 0) {
        return DResult(kTelemetryEmptyKey);
    }
    if (IsOneOf(key, kReservedKeys, sizeof kReservedKeys / sizeof kReservedKeys[0])) {
        return DResult(kTelemetryReservedKey);
    }
    const DString escaped = utilities::EscapeText(key, UINT32_MAX - 1);
    if (!escaped.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    uint64_t size = m_property_size + escaped.Length() + std::strlen(value);
    if (const auto* old = m_pending_context.FindText(escaped.Data()).Item()) {
        size -= old->Key.Length() + old->Value.Length();
    }
    if (size > m_config.settings.MaxPropertySize) {
        return DResult(kTelemetryPropertiesFull);
    }
    const DString datum = utilities::FormatString("{\"%s\":%s}", escaped.Data(), value);
    if (!datum.IsValid() || SetText(m_pending_context, escaped.Data(), DString(value)).IsFailure()) {
        return DResult(core::kOutOfMemory);
    }
    const DResult queued = QueueEvent("tsc", datum.Data(), true, true);
    if (queued.IsFailure()) {
        (void)m_pending_context.Remove(DString(escaped));
        return queued;
    }
    m_property_size = size;
    return DResult(0);
}

DResult TelemetryClient::BeginBatch()
{
    if (SetText(m_properties, "sec",
                utilities::FormatString("%llu", static_cast<unsigned long long>(m_events_submitted)))
            .IsFailure()) {
        return DResult(core::kFailed);
    }
    for (auto& pending : m_pending_context) {
        if (SetText(m_properties, pending.Key.Data(), DString(pending.Value)).IsFailure()) {
            return DResult(core::kFailed);
        }
    }
    m_pending_context.ClearItems();
    m_property_size = 0;
    for (const auto& pair : m_properties) {
        m_property_size += pair.Key.Length() + pair.Value.Length();
    }
    m_batch_has_events = false;
    bool ok = m_batch.Clear().IsSuccess() && m_batch.Append("{\"s\":{", 6).IsSuccess();
    bool first = true;
    for (const auto& pair : m_properties) {
        ok = ok && (first || m_batch.Append(',').IsSuccess()) && m_batch.Append('"').IsSuccess() &&
             m_batch.Append(pair.Key).IsSuccess() && m_batch.Append("\":", 2).IsSuccess() &&
             m_batch.Append(pair.Value).IsSuccess();
        first = false;
    }
    ok = ok && m_batch.Append("},\"e\":[", 7).IsSuccess();
    if (!ok) {
        (void)m_batch.Clear();
        return DResult(core::kFailed);
    }
    return DResult(0);
}

void TelemetryClient::AddSessionStart()
{
    (void)QueueEvent("tst", "{}", true, true);
}

void TelemetryClient::EnterRunning()
{
    AddSessionStart();
    SendBatch();
    if (m_batch_timer != 0 || m_heartbeat_timer != 0) {
        return;  // an earlier session's timers go on
    }
    async::Dispatcher& dispatcher = async::Dispatcher::Instance();
    const DResult batch = dispatcher.StartTimer(m_batch_timer, async::DispatcherJob([this] { SendBatch(); }),
                                                m_config.settings.BatchIntervalMs * 1000000, true);
    const DResult heartbeat = batch.IsFailure()
                                  ? batch
                                  : dispatcher.StartTimer(m_heartbeat_timer, async::DispatcherJob([this] {
                                                              os_critical_section_scope lock(m_mutex);
                                                              if (State() == TelemetryState::Running) {
                                                                  (void)QueueEvent("thb", "{}", true, true);
                                                              }
                                                          }),
                                                          m_config.settings.HeartbeatMs * 1000000, true);
    if (heartbeat.IsFailure()) {
        SetState(TelemetryState::Stopped);
    }
}

DString TelemetryClient::TakeBatchBody()
{
    DString fresh;
    if (fresh.Reserve(m_batch.Capacity()).IsFailure()) {
        return DString();
    }
    std::swap(fresh, m_batch);
    return fresh;
}

bool TelemetryClient::PostSpooled()
{
    DString text;
    const uint64_t id = m_spool.TakeOldest(text);
    if (id == 0) {
        return false;
    }
    Request request;
    if (!BuildBatchRequest(request, std::move(text))) {
        m_spool.Release(id);
        return false;
    }
    request.spool_id = id;
    if (SubmitRequest(request).IsFailure()) {
        BatchRefused(id, request.http.body);
    }
    return true;
}

bool TelemetryClient::BuildBatchRequest(Request& request, DString&& body)
{
    DArray<HTTPHeader> headers(4);
    const DString url = JoinURL(m_config.settings.Endpoint, m_session.turi);
    if (!body.IsValid() || !url.IsValid() ||
        headers.PushBack(HTTPHeader("Content-Type", "application/json")).IsFailure() ||
        headers.PushBack(HTTPHeader(DString("X-TTopic"), DString(m_session.topic))).IsFailure() ||
        headers.PushBack(HTTPHeader(DString("X-TSession"), DString(m_session.sid))).IsFailure() ||
        headers.PushBack(HTTPHeader("X-TVersion", "1.0")).IsFailure()) {
        return false;
    }
    request.http.url = DString(url);
    request.http.headers = std::move(headers);
    request.http.body = std::move(body);
    request.http.method = http::kHTTPPost;
    request.http.timeoutMs = kRequestTimeoutMs;
    request.tag = kTagBatch;
    request.sequence = ++m_requests_made;
    return request.http.IsValid();
}

void TelemetryClient::SendBatch()
{
    os_critical_section_scope lock(m_mutex);
    if (State() != TelemetryState::Running) {
        return;
    }
    if (Now() - m_session.last_request_ns > m_config.settings.SessionIdleMs * 1000000) {
        SetState(TelemetryState::Handshaking);  // the gathered events stay
        return;
    }
    if (m_session.in_flight < m_config.settings.MaxRequestsInFlight) {
        (void)PostSpooled();
    }
    if (!m_batch_has_events || m_session.in_flight >= m_config.settings.MaxRequestsInFlight) {
        return;
    }
    if (m_batch.Append("]}", 2).IsFailure()) {
        SetState(TelemetryState::Stopped);
        return;
    }
    DString body = TakeBatchBody();
    if (!body.IsValid()) {
        m_batch.SetLengthWithinRoom(m_batch.Length() - 2);
        return;
    }
    // Written ahead: a batch in flight when the client goes is on disk.
    const uint64_t id = m_spool.Add(body.Data(), body.Length(), false);
    m_spool.MarkPosting(id);
    Request request;
    if (BuildBatchRequest(request, std::move(body))) {
        request.spool_id = id;
        if (SubmitRequest(request).IsFailure()) {
            BatchRefused(id, request.http.body);
        }
    } else {
        BatchRefused(id, request.http.body);
    }
    if (BeginBatch().IsFailure()) {
        SetState(TelemetryState::Stopped);
    }
}

// ---- requests ----

DResult TelemetryClient::SubmitRequest(Request& request)
{
    if (request.tag != static_cast<int32_t>(State()) || !request.http.body.IsValid() || request.http.body.IsEmpty()) {
        return DResult(core::kFailed);
    }
    m_session.last_request_ns = Now();
    return SendRequest(request);
}

DResult TelemetryClient::SendRequest(Request& request)
{
    if (!m_session.http) {
        return DResult(http::kHTTPNotRunning);
    }
    const uint64_t sequence = request.sequence;
    const int32_t tag = request.tag;
    const uint32_t attempts = request.attempts;
    const uint64_t spool_id = request.spool_id;
    const http::ValueCallback on_response([this, sequence, tag, attempts, spool_id](const HTTPResponse& response) {
        OnResponse(sequence, tag, attempts, spool_id, response);
    });
    const http::ErrorCallback on_error([this, sequence, tag, attempts, spool_id](const HTTPResponseError& error) {
        OnTransportError(sequence, tag, attempts, spool_id, error);
    });
    const DResult sent = m_session.http->Send(request.http, on_response, on_error);
    if (sent.IsSuccess()) {
        ++m_session.in_flight;
        if (tag == kTagBatch && spool_id == 0) {
            ++m_unspooled_in_flight;
        }
        PublishCounters();
    }
    return sent;
}

namespace {

bool IsRetryableStatus(int32_t status)
{
    return (status >= 500 && status <= 599) || status == 404 || status == 406;
}

}  // namespace

void TelemetryClient::RequestEnded(int32_t tag, uint64_t spool_id)
{
    if (m_session.in_flight > 0) {
        --m_session.in_flight;
    }
    if (tag == kTagBatch && spool_id == 0 && m_unspooled_in_flight > 0) {
        --m_unspooled_in_flight;
    }
}

void TelemetryClient::OnResponse(uint64_t sequence, int32_t tag, uint32_t attempts, uint64_t spool_id,
                                 const HTTPResponse& response)
{
    os_critical_section_scope lock(m_mutex);
    RequestEnded(tag, spool_id);
    if (response.IsSuccessStatus()) {
        if (tag == kTagHandshake && State() == TelemetryState::Handshaking) {
            SetState(HandleHandshakeReply(response) ? TelemetryState::Running : TelemetryState::Stopped);
        } else if (tag == kTagBatch) {
            m_rehandshakes = 0;
            m_failed_batches = 0;
            m_spool.Delivered(spool_id);
        }
        PublishCounters();
        return;
    }
    if (EndedOutOfState(tag, spool_id)) {
        return;
    }
    if (IsRetryableStatus(response.status)) {
        RebuildAndRetry(response.request, sequence, tag, attempts, spool_id);
        return;
    }
    if (tag == kTagBatch) {
        m_spool.Delivered(spool_id);  // judged by the service: not kept
    }
    SetState(TelemetryState::Stopped);
}

void TelemetryClient::OnTransportError(uint64_t sequence, int32_t tag, uint32_t attempts, uint64_t spool_id,
                                       const HTTPResponseError& error)
{
    os_critical_section_scope lock(m_mutex);
    RequestEnded(tag, spool_id);
    if (!EndedOutOfState(tag, spool_id)) {
        RebuildAndRetry(error.request, sequence, tag, attempts, spool_id);
    }
}

// A request of another state changes nothing, but a batch gets its turn
// again (in a later session).
bool TelemetryClient::EndedOutOfState(int32_t tag, uint64_t spool_id)
{
    if (tag == static_cast<int32_t>(State())) {
        return false;
    }
    if (tag == kTagBatch) {
        m_spool.Release(spool_id);
    }
    PublishCounters();
    return true;
}

// A failed request rebuilt from the reply's copy, then sent again or given up.
void TelemetryClient::RebuildAndRetry(const HTTPRequest& sent, uint64_t sequence, int32_t tag, uint32_t attempts,
                                      uint64_t spool_id)
{
    Request request;
    if (!request.http.CopyFrom(sent)) {
        Abandon(tag, spool_id, sent.body);
        return;
    }
    request.sequence = sequence;
    request.tag = tag;
    request.attempts = attempts;
    request.spool_id = spool_id;
    RetryOrGiveUp(request);
    PublishCounters();
}

// A failed request that cannot even be rebuilt counts as sent in vain.
void TelemetryClient::Abandon(int32_t tag, uint64_t spool_id, const DString& body)
{
    Request request;
    request.tag = tag;
    request.spool_id = spool_id;
    request.attempts = m_config.settings.MaxResends;
    if (tag == kTagBatch && spool_id == 0) {
        BatchFailed(0, body);
        CountFailedBatch();
    } else {
        RetryOrGiveUp(request);
    }
    PublishCounters();
}

void TelemetryClient::RetryOrGiveUp(Request& request)
{
    if (request.attempts < m_config.settings.MaxResends) {
        ++request.attempts;
        if (SubmitRequest(request).IsSuccess()) {
            return;
        }
        // Refused at once: as if every send had failed.
    }
    if (request.tag == kTagHandshake) {
        ScheduleHandshakeRetry();
        return;
    }
    BatchFailed(request.spool_id, request.http.body);
    CountFailedBatch();
}

void TelemetryClient::CountFailedBatch()
{
    ++m_failed_batches;
    if (m_failed_batches >= m_config.settings.FailedBatchesBeforeReHandshake) {
        if (m_rehandshakes < m_config.settings.MaxReHandshakes) {
            ++m_rehandshakes;
            m_failed_batches = 0;
            SetState(TelemetryState::Handshaking);
        } else {
            SetState(TelemetryState::Stopped);
        }
    }
    PublishCounters();
}

// A batch whose sends all failed: kept in the spool (a batch without a file
// gets one now), up to the bound of failed posts.
void TelemetryClient::BatchFailed(uint64_t spool_id, const DString& body)
{
    if (spool_id != 0) {
        m_spool.Failed(spool_id);
        return;
    }
    if (body.IsValid() && !body.IsEmpty()) {
        const uint64_t id = m_spool.Add(body.Data(), body.Length(), true);
        if (id != 0) {
            m_spool.Failed(id);
        }
    }
}

// A batch the HTTP context would not take: it waits for the next turn.
void TelemetryClient::BatchRefused(uint64_t spool_id, const DString& body)
{
    if (spool_id != 0) {
        m_spool.Release(spool_id);
        return;
    }
    if (body.IsValid() && !body.IsEmpty()) {
        (void)m_spool.Add(body.Data(), body.Length(), true);
    }
}

}  // namespace tk::telemetry
