#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telemetry_fixture.h"

using namespace telemetry_test;
using tk::telemetry::TelemetryClient;
using tk::telemetry::TelemetrySettings;
using tk::telemetry::TelemetryState;
using tk::utilities::DJSONValue;

namespace {

bool HasHeader(const loopback::Received& request, const std::string& line)
{
    return request.headers.find(line + "\r\n") != std::string::npos;
}

TEST_F(telemetry, HandshakeThenFirstBatchCarriesTheSession)
{
    TelemetryClient* const client = StartRunning({Status(200)});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitRequests(2));
    const std::vector<loopback::Received> requests = m_server->Requests();
    const loopback::Received& handshake = requests[0];
    EXPECT_EQ(handshake.method, "POST");
    EXPECT_EQ(handshake.path, "/handshake");
    const size_t type_at = handshake.headers.find("Content-Type: application/json\r\n");
    const size_t version_at = handshake.headers.find("X-TVersion: 1.0\r\n");
    ASSERT_NE(type_at, std::string::npos);
    ASSERT_NE(version_at, std::string::npos);
    EXPECT_LT(type_at, version_at);
    const DJSONValue body = tk::utilities::ParseJSON(handshake.body.c_str(), true);
    ASSERT_TRUE(body.IsObject());
    EXPECT_EQ(body.GetObject()->Count(), 4u);
    EXPECT_STREQ(body.Member("gid")->GetString()->Data(), "TestGame");
    EXPECT_STREQ(body.Member("bid")->GetString()->Data(), "TestGameJan 1 2020-2.0.0");
    EXPECT_STREQ(body.Member("pid")->GetString()->Data(),
                 (std::string(tk::ovra::GetPlatformDescription().Family) + "-Generic").c_str());
    const std::string uid = body.Member("uid")->GetString()->Data();
    EXPECT_EQ(uid.size(), 64u);
    EXPECT_EQ(uid.find_first_not_of("0123456789abcdef"), std::string::npos);

    const loopback::Received& batch = requests[1];
    EXPECT_EQ(batch.path, "/t/1");
    EXPECT_TRUE(HasHeader(batch, "X-TTopic: q"));
    EXPECT_TRUE(HasHeader(batch, "X-TSession: a"));
    EXPECT_TRUE(HasHeader(batch, "X-TVersion: 1.0"));
    const std::vector<std::string> types = EventTypes(batch.body);
    ASSERT_FALSE(types.empty()) << batch.body;
    EXPECT_EQ(types[0], "tst");
    EXPECT_NE(batch.body.find("\"uid\":\"" + uid + "\""), std::string::npos);
}

// Replies that leave the client stopped after its one request.
TEST_F(telemetry, InvalidHandshakeRepliesStopTheClient)
{
    const struct {
        int Status;
        const char* Body;
    } rows[] = {
        {200, R"({"sid":"a","turi":"/t/1","topic":"q","extra":1})"},
        {200, R"({"sid":"a","turi":"/","topic":"q"})"},
        {200, R"({"sid":"a","turi":"t/1","topic":"q"})"},
        {200, R"({"sid":"a","turi":"/t/1","topic":"q","whitelist":["k","k"]})"},
        {200, R"({"sid":"a","turi":"/t/1","topic":"q","usc":{"ast":1.5}})"},
        {200, ""},
        {200, "not json"},
        {200, R"([1,2])"},
        {200, "{\"sid\":\"a\\r\\nX-Evil: 1\",\"turi\":\"/t/1\",\"topic\":\"q\"}"},
        {200, R"({"sid":"a","turi":"/t/1","topic":""})"},
        {200, R"({"sid":"a","turi":"/t/1 x","topic":"q"})"},
        {400, R"({"sid":"a","turi":"/t/1","topic":"q"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Body);
        m_server->Script(Status(row.Status, row.Body));
        TelemetryClient* const client = Start();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Stopped; }));
        EXPECT_TRUE(WaitFor([&] { return !client->IsWorkerRunning(); }));
        EXPECT_EQ(Requests(), 1u);
        EXPECT_TRUE(tk::telemetry::GetTelemetryManager().ReleaseClient(m_handle));
        m_server->Stop();
        m_server = std::make_unique<loopback::Server>(m_certificates.get());
        tk::telemetry::SetTelemetryEndpoint(m_server->Url("").c_str());
    }
}

TEST_F(telemetry, HandshakeRetriesAfterOneFiveAndTenMinutesThenStops)
{
    for (int i = 0; i < 17; ++i) {
        m_server->Script(Status(503));
    }
    const int64_t first = m_clock.now.load();
    TelemetryClient* const client = Start();
    ASSERT_NE(client, nullptr);
    const int64_t waits[] = {1, 5, 10};
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WaitRequests(static_cast<size_t>(4 * (round + 1))));
        ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));
        EXPECT_EQ(Requests(), static_cast<size_t>(4 * (round + 1)));
        EXPECT_EQ(client->State(), TelemetryState::Handshaking);
        m_clock.Advance(waits[round] * kMinuteNs);
    }
    ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Stopped; }));
    EXPECT_EQ(Requests(), 16u);
    const int64_t elapsed = m_clock.now.load() - first;
    EXPECT_GE(elapsed, 16 * kMinuteNs);
    EXPECT_LT(elapsed, 17 * kMinuteNs);
    m_clock.Advance(30 * kMinuteNs);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Requests(), 16u);
}

// Statuses and transfer failures that are sent again like a 5xx.
TEST_F(telemetry, RetryableHandshakeFailuresAreResent)
{
    loopback::Reply big = Status(200, std::string(4097, ' '));
    loopback::Reply declared = Status(200, "{}");
    declared.declaredLength = 1025;
    loopback::Reply headers = Status(200, "{}");
    headers.headers = "X-Long: " + std::string(1100, 'h') + "\r\n";
    const std::vector<std::vector<loopback::Reply>> rows = {
        {Status(404), Status(404), Status(200, kGoodReply)},
        {big, Status(200, kGoodReply)},
        {declared, Status(200, kGoodReply)},
        {headers, Status(200, kGoodReply)},
    };
    for (const auto& row : rows) {
        for (const loopback::Reply& reply : row) {
            m_server->Script(reply);
        }
        m_server->Script(Status(200));
        TelemetryClient* const client = Start();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Running; }));
        EXPECT_GE(Requests(), row.size());
        EXPECT_EQ(m_server->Requests()[row.size() - 1].path, "/handshake");
        EXPECT_TRUE(tk::telemetry::GetTelemetryManager().ReleaseClient(m_handle));
        m_server->Stop();
        m_server = std::make_unique<loopback::Server>(m_certificates.get());
        tk::telemetry::SetTelemetryEndpoint(m_server->Url("").c_str());
    }
}

TEST_F(telemetry, WithoutTheTestCAItNeverRuns)
{
    m_transport.caFile = nullptr;
    tk::telemetry::SetTelemetryTestSeams(&m_transport, &m_clock_seam);
    TelemetryClient* const client = Start();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_server->Connections() >= 4 && client->RequestsInFlight() == 0; }));
    EXPECT_EQ(client->State(), TelemetryState::Handshaking);
    EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(telemetry, EventsGoOutInOrderWithTheSessionCount)
{
    m_server->Script(Status(200, kGoodReply, loopback::Reply::kHeld));
    m_server->Script(Status(200));
    m_server->Script(Status(200));
    TelemetryClient* const client = Start();
    ASSERT_NE(client, nullptr);
    // Raised during the handshake: ahead of the session start.
    EXPECT_EQ(client->AddEvent("achievement", DJSONValue("a")).Code, 0);
    m_server->ReleaseHeld();
    ASSERT_TRUE(WaitRequests(2));
    EXPECT_EQ(EventTypes(m_server->Requests()[1].body), (std::vector<std::string>{"achievement", "tst"}));
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));

    const uint64_t before = client->EventsSubmitted();
    EXPECT_EQ(client->AddEvent("kill", DJSONValue(1)).Code, 0);
    EXPECT_EQ(client->AddEvent("kill", DJSONValue(2)).Code, 0);
    EXPECT_EQ(client->AddEvent("thb", DJSONValue(3)).Code, tk::telemetry::kTelemetryReservedType);
    EXPECT_EQ(client->AddEvent("", DJSONValue(3)).Code, tk::telemetry::kTelemetryEmptyType);
    EXPECT_EQ(client->EventsSubmitted(), before + 4);  // refused ones count too
    NextBatch();
    ASSERT_TRUE(WaitRequests(3));
    const std::string body = m_server->Requests()[2].body;
    EXPECT_EQ(EventTypes(body), (std::vector<std::string>{"kill", "kill"}));
    EXPECT_NE(body.find("\"e\":[{\"type\":\"kill\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"sec\":" + std::to_string(before)), std::string::npos) << body;
    EXPECT_NE(body.find("\"d\":2}]}"), std::string::npos) << body;
}

TEST_F(telemetry, ContextChangesAreAnnouncedThenSentInTheSession)
{
    TelemetryClient* const client = StartRunning({Status(200), Status(200), Status(200)});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitRequests(2));
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));
    EXPECT_EQ(client->SetContext("coop", DJSONValue("joined")).Code, 0);
    EXPECT_EQ(client->SetContext("uid", DJSONValue("x")).Code, tk::telemetry::kTelemetryReservedKey);
    EXPECT_EQ(client->SetContext("", DJSONValue("x")).Code, tk::telemetry::kTelemetryEmptyKey);
    NextBatch();
    ASSERT_TRUE(WaitRequests(3));
    const std::string announced = m_server->Requests()[2].body;
    EXPECT_EQ(EventTypes(announced), (std::vector<std::string>{"tsc"}));
    EXPECT_NE(announced.find("\"d\":{\"coop\":\"joined\"}"), std::string::npos) << announced;
    EXPECT_EQ(announced.find("\"coop\":\"joined\","), std::string::npos) << announced;
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));
    EXPECT_EQ(client->AddEvent("kill", DJSONValue(1)).Code, 0);
    NextBatch();
    ASSERT_TRUE(WaitRequests(4));
    const std::string next = m_server->Requests()[3].body;
    const DJSONValue parsed = tk::utilities::ParseJSON(next.c_str(), true);
    ASSERT_TRUE(parsed.IsObject()) << next;
    const DJSONValue* const coop = parsed.Member("s")->Member("coop");
    ASSERT_NE(coop, nullptr) << next;
    EXPECT_STREQ(coop->GetString()->Data(), "joined");
}

TEST_F(telemetry, ARunOfFailedBatchesHandshakesAgainThenStops)
{
    // Three batch posts answered 503 four times each (the spooled batch
    // comes back at every tick): a new handshake; three more: stopped.
    std::vector<loopback::Reply> replies(12, Status(503));
    replies.push_back(Status(200, kGoodReply));
    for (int i = 0; i < 40; ++i) {
        replies.push_back(Status(503));
    }
    TelemetryClient* const client = StartRunning(replies);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Stopped; }, 20000));
    const std::vector<loopback::Received> requests = m_server->Requests();
    std::vector<size_t> handshakes;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].path == "/handshake") {
            handshakes.push_back(i);
        }
    }
    ASSERT_EQ(handshakes.size(), 2u);
    EXPECT_EQ(handshakes[1], 13u);
    // What failed waits in the spool.
    EXPECT_GE(client->SpoolState().Files, 1u);
}

TEST_F(telemetry, DeliveredBatchResetsTheFailureCount)
{
    std::vector<loopback::Reply> replies(8, Status(503));
    replies.push_back(Status(200));
    TelemetryClient* const client = StartRunning(replies);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->FailedBatches() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return client->SpoolState().Files == 0; }));
    EXPECT_EQ(client->FailedBatches(), 0u);
    EXPECT_EQ(client->State(), TelemetryState::Running);
}

TEST_F(telemetry, StalledRequestsHoldBackFurtherBatches)
{
    TelemetryClient* const client =
        StartRunning(std::vector<loopback::Reply>(3, Status(200, "", loopback::Reply::kHeld)));
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitRequests(2));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(client->AddEvent("kill", DJSONValue(i)).Code, 0);
        NextBatch();
        ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == static_cast<uint32_t>(i + 2); }));
    }
    EXPECT_EQ(client->AddEvent("kill", DJSONValue(9)).Code, 0);
    NextBatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client->RequestsInFlight(), 3u);
    // Nothing for 30 minutes: the next tick starts a new handshake.
    m_clock.Advance(31 * kMinuteNs);
    ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Handshaking; }));
}

TEST_F(telemetry, ReleaseWithRequestsInFlightJoinsAndSpools)
{
    TelemetryClient* client = StartRunning({Status(200, "", loopback::Reply::kHeld)});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 1; }));
    EXPECT_EQ(client->AddEvent("kill", DJSONValue(7)).Code, 0);
    const uint32_t id = m_handle->id;
    EXPECT_TRUE(tk::telemetry::GetTelemetryManager().ReleaseClient(m_handle));
    EXPECT_EQ(m_handle, nullptr);
    // Both threads are joined.
    const std::set<std::string> threads = ThreadNames();
    EXPECT_EQ(threads.count("Telemetry"), 0u);
    EXPECT_EQ(threads.count("CURLHTTP"), 0u);
    // Both the batch in flight and the one being built are on disk.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_spool)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files.size(), 2u);

    // A new client posts them after its handshake, oldest first.
    m_server->Stop();
    m_server = std::make_unique<loopback::Server>(m_certificates.get());
    tk::telemetry::SetTelemetryEndpoint(m_server->Url("").c_str());
    client = StartRunning(std::vector<loopback::Reply>(4, Status(200)));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(m_handle->id, id + 1);
    NextBatch();
    ASSERT_TRUE(WaitFor([&] { return client->SpoolState().Files == 0 && client->RequestsInFlight() == 0; }));
    bool saw_kill = false;
    for (const auto& request : m_server->Requests()) {
        const std::vector<std::string> types = EventTypes(request.body);
        saw_kill = saw_kill || (types.size() == 1 && types[0] == "kill");
    }
    EXPECT_TRUE(saw_kill);
}

TEST_F(telemetry, FailedBatchIsPostedAgainUnchanged)
{
    TelemetryClient* const client = StartRunning(std::vector<loopback::Reply>(4, Status(503)));
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitRequests(5));
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));
    EXPECT_EQ(client->SpoolState().Files, 1u);
    const std::string failed = m_server->Requests()[4].body;
    m_server->Script(Status(200));
    NextBatch();
    ASSERT_TRUE(WaitRequests(6));
    ASSERT_TRUE(WaitFor([&] { return client->SpoolState().Files == 0; }));
    EXPECT_EQ(m_server->Requests()[5].body, failed);
    EXPECT_EQ(client->SpoolState().Dropped, 0u);
}

// Batches above 64 KiB live in the library's four largest blocks: a 100 KB
// batch sent four times, spooled and posted again still finds room.
TEST_F(telemetry, LargeBatchRetriesWithinTheLargestBlocks)
{
    TelemetryClient* const client = StartRunning({Status(200)});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitRequests(2));
    ASSERT_TRUE(WaitFor([&] { return client->RequestsInFlight() == 0; }));
    for (int i = 0; i < 4; ++i) {
        m_server->Script(Status(503));
    }
    m_server->Script(Status(200));
    const std::string filler(1000, 'f');
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(client->AddEvent("kill", DJSONValue(filler.c_str())).Code, 0);
    }
    NextBatch();
    ASSERT_TRUE(WaitRequests(7));
    ASSERT_TRUE(WaitFor([&] { return client->SpoolState().Files == 0 && client->RequestsInFlight() == 0; }));
    const std::vector<loopback::Received> requests = m_server->Requests();
    EXPECT_GT(requests[2].body.size(), 100000u);
    EXPECT_EQ(requests[6].body, requests[2].body);
    EXPECT_EQ(client->SpoolState().Dropped, 0u);
    EXPECT_EQ(client->State(), TelemetryState::Running);
}

TEST_F(telemetry, BatchJudgedByTheServiceIsNotKept)
{
    TelemetryClient* const client = StartRunning({Status(400)});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->State() == TelemetryState::Stopped; }));
    EXPECT_EQ(client->SpoolState().Files, 0u);
    EXPECT_TRUE(WaitFor([&] { return !client->IsWorkerRunning(); }));
}

TEST_F(telemetry, LifecycleRules)
{
    tk::telemetry::TelemetryManager& manager = tk::telemetry::GetTelemetryManager();
    const uint32_t created = manager.ClientsCreated();
    m_handle = manager.CreateClient();
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(m_handle->id, created + 1);
    EXPECT_EQ(manager.CreateClient(), nullptr);
    tk::telemetry::TelemetryHandle stale{m_handle->client, 99};
    tk::telemetry::TelemetryHandle* stale_pointer = &stale;
    EXPECT_FALSE(manager.ReleaseClient(stale_pointer));
    // A game thread cannot change the state.
    m_handle->client->SetState(TelemetryState::Running);
    EXPECT_EQ(m_handle->client->State(), TelemetryState::Stopped);
    EXPECT_EQ(m_handle->client->AddEvent("kill", DJSONValue(1)).Code, tk::telemetry::kTelemetryStoppedEvent);

    // Settings that would break the loops.
    TelemetrySettings bad[4];
    bad[0].BatchIntervalMs = 0;
    bad[1].HeartbeatMs = 59999;
    bad[2].SessionIdleMs = 1000;
    bad[3].MaxBatchSize = 2000016;
    const tk::ovra::AppIdentity identity("TestGame", "TestGameJan 1 2020");
    for (const TelemetrySettings& settings : bad) {
        EXPECT_EQ(m_handle->client->Initialize(identity, settings).Code, -999);
    }
    m_server->Script(Status(200, kGoodReply));
    ASSERT_EQ(m_handle->client->Initialize(identity, TelemetrySettings()).Code, 0);
    EXPECT_EQ(m_handle->client->Initialize(identity, TelemetrySettings()).Code, tk::telemetry::kTelemetryWorkerHeld);
    EXPECT_TRUE(manager.ReleaseClient(m_handle));
    EXPECT_EQ(manager.ClientsAlive(), 0u);

    // No HTTP context (libcurl not set up): the start fails with -866, and
    // stays failed.
    tk::http::CURLLibrary::Get().Shutdown();
    m_handle = manager.CreateClient();
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(m_handle->id, created + 2);
    EXPECT_EQ(m_handle->client->Initialize(identity, TelemetrySettings()).Code, tk::telemetry::kTelemetrySetupFailed);
    EXPECT_EQ(m_handle->client->Initialize(identity, TelemetrySettings()).Code, tk::telemetry::kTelemetryWorkerHeld);
    EXPECT_TRUE(manager.ReleaseClient(m_handle));
    ASSERT_TRUE(tk::http::CURLLibrary::Get().Initialize(true));

    // Each first client loads the schema again.
    const uint32_t loads = tk::telemetry::SharedHandshakeSchema::Get().Loads();
    ASSERT_NE(StartRunning(), nullptr);
    EXPECT_EQ(tk::telemetry::SharedHandshakeSchema::Get().Loads(), loads + 1);
}

TEST_F(telemetry, BatchSizeLimits)
{
    TelemetrySettings settings;
    settings.MaxBatchSize = 400;
    settings.MaxPropertySize = 300;
    m_server->Script(Status(200, kGoodReply, loopback::Reply::kHeld));
    TelemetryClient* const client = Start(settings);
    ASSERT_NE(client, nullptr);
    const std::string payload(60, 'x');
    int accepted = 0;
    tk::core::DResult last;
    while ((last = client->AddEvent("kill", DJSONValue(payload.c_str()))).IsSuccess() && accepted < 10) {
        ++accepted;
    }
    EXPECT_EQ(last.Code, tk::telemetry::kTelemetryBatchFull);
    EXPECT_GT(accepted, 0);
    // The session start may still use the reserve.
    m_server->Script(Status(200));
    m_server->ReleaseHeld();
    ASSERT_TRUE(WaitRequests(2));
    const std::string body = m_server->Requests()[1].body;
    EXPECT_LE(body.size(), 400u);
    EXPECT_EQ(EventTypes(body).back(), "tst");
    EXPECT_EQ(client->SetContext("big", DJSONValue(std::string(300, 'p').c_str())).Code,
              tk::telemetry::kTelemetryPropertiesFull);
}

TEST(telemetry_endpoint, OnlyHttpsHostAndPort)
{
    const struct {
        const char* Text;
        bool Valid;
    } rows[] = {
        {"https://127.0.0.1:8443", true},
        {"https://telemetry.example.org", true},
        {"https://[::1]:443", true},
        {"http://127.0.0.1:8443", false},
        {"https://127.0.0.1:8443/x", false},
        {"https://127.0.0.1:8443/", false},
        {"https://user@host", false},
        {"https://host?q", false},
        {"https://host#f", false},
        {"https://host:0", false},
        {"https://host:65536", false},
        {"https://ho st", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tk::telemetry::IsValidEndpoint(row.Text), row.Valid) << row.Text;
    }
}

}  // namespace
