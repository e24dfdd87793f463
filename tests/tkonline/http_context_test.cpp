#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_server.h"
#include "tkonline/async/dispatcher.h"
#include "tkonline/http/httpcontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

using namespace tk;
using http::HTTPRequest;
using http::HTTPResponse;
using http::HTTPResponseError;

namespace {

// libcurl's global state lives from the suite's start to its end, so the
// arena it allocates from does too.
class tk_http : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        utilities::DAllocator& allocator = utilities::DAllocator::Get();
        s_arena = std::make_unique_for_overwrite<uint8_t[]>(allocator.RequiredMemorySize());
        ASSERT_TRUE(allocator.InitializeMemory(s_arena.get()));
        ASSERT_TRUE(http::CURLLibrary::Get().Initialize(true));
        s_certificates = std::make_unique<loopback::TestCertificates>();
        ASSERT_TRUE(s_certificates->IsValid());
    }
    static void TearDownTestSuite()
    {
        s_certificates.reset();
        http::CURLLibrary::Get().Shutdown();
        utilities::DAllocator::Get().ShutdownMemory();
        s_arena.reset();
    }

    static http::HTTPTestTransport Trusting(bool loopback_http = false)
    {
        return http::HTTPTestTransport{s_certificates->CAFile(), loopback_http};
    }

    static std::unique_ptr<uint8_t[]> s_arena;
    static std::unique_ptr<loopback::TestCertificates> s_certificates;
};
std::unique_ptr<uint8_t[]> tk_http::s_arena;
std::unique_ptr<loopback::TestCertificates> tk_http::s_certificates;

struct Outcome {
    int32_t sent = 1;  // Send's result
    bool responded = false;
    bool failed = false;
    int status = 0;
    uint64_t id = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int kind = -1;
    int64_t transferResult = 0;
    int32_t setupResult = 0;
};

HTTPRequest MakeRequest(const std::string& url, int32_t method = http::kHTTPGet, const char* body = "",
                        int32_t timeout_ms = 1500)
{
    utilities::DArray<http::HTTPHeader> headers(2);
    headers.PushBack(http::HTTPHeader("Content-Type", "application/json"));
    headers.PushBack(http::HTTPHeader("X-TVersion", "1.0"));
    return HTTPRequest(url.c_str(), std::move(headers), body, method, timeout_ms);
}

// Sends the requests from a new dispatcher thread and runs its Update until
// every one is answered (at most 8 s).
std::vector<Outcome> Exchange(http::HTTPContext& context, const std::vector<HTTPRequest>& requests)
{
    std::vector<Outcome> outcomes(requests.size());
    std::thread([&] {
        async::Dispatcher& d = async::Dispatcher::Instance();
        ASSERT_FALSE(d.CreateDispatcher("HttpTest").IsEmpty());
        for (size_t i = 0; i < requests.size(); ++i) {
            Outcome* const out = &outcomes[i];
            out->sent = context
                            .Send(
                                requests[i],
                                [out](const HTTPResponse& r) {
                                    out->responded = true;
                                    out->status = r.status;
                                    out->id = r.requestId;
                                    out->body.assign(r.body.Data(), r.body.Length());
                                    for (const http::HTTPHeader& h : r.headers) {
                                        out->headers.emplace_back(std::string(h.name.Data(), h.name.Length()),
                                                                  std::string(h.value.Data(), h.value.Length()));
                                    }
                                },
                                [out](const HTTPResponseError& e) {
                                    out->failed = true;
                                    out->id = e.requestId;
                                    out->kind = e.kind;
                                    out->transferResult = e.transferResult;
                                    out->setupResult = e.setupResult;
                                })
                            .Code;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < deadline) {
            bool all = true;
            for (const Outcome& out : outcomes) {
                all = all && (out.sent != 0 || out.responded || out.failed);
            }
            if (all) {
                break;
            }
            d.Update(true, 2);
        }
    }).join();
    return outcomes;
}

Outcome ExchangeOne(http::HTTPContext& context, const HTTPRequest& request)
{
    return Exchange(context, {request})[0];
}

std::string HeaderValue(const Outcome& outcome, const char* name)
{
    for (const auto& [key, value] : outcome.headers) {
        if (key == name) {
            return value;
        }
    }
    return "<absent>";
}

TEST_F(tk_http, ExchangesOverHttpsAndParsesTheReply)
{
    loopback::Server server(s_certificates.get());
    ASSERT_TRUE(server.IsListening());
    server.Script({.status = 200, .headers = "X-Spaced:   a b\r\nX-Empty:\r\n", .body = "hello"});
    server.Script({.status = 404, .body = "{}"});
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context && context->IsRunning());

    const std::vector<Outcome> outcomes = Exchange(
        *context,
        {MakeRequest(server.Url("/handshake"), http::kHTTPPost, R"({"gid":"g"})"), MakeRequest(server.Url("/t/1"))});
    const Outcome& first = outcomes[0];
    ASSERT_TRUE(first.responded) << first.kind << " " << first.transferResult;
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(first.body, "hello");
    EXPECT_EQ(HeaderValue(first, "X-Spaced"), "a b");
    EXPECT_EQ(HeaderValue(first, "X-Empty"), "");
    EXPECT_EQ(HeaderValue(first, "Connection"), "close");
    for (const auto& [key, value] : first.headers) {
        EXPECT_EQ(key.find("HTTP/"), std::string::npos);  // the status line is not a header
    }
    // Every status is a response; the caller judges it.
    ASSERT_TRUE(outcomes[1].responded);
    EXPECT_EQ(outcomes[1].status, 404);
    EXPECT_EQ(outcomes[1].id, 2u);

    const std::vector<loopback::Received> received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/handshake");
    EXPECT_EQ(received[0].body, R"({"gid":"g"})");
    const size_t type_at = received[0].headers.find("Content-Type: application/json\r\n");
    const size_t version_at = received[0].headers.find("X-TVersion: 1.0\r\n");
    ASSERT_NE(type_at, std::string::npos);
    ASSERT_NE(version_at, std::string::npos);
    EXPECT_LT(type_at, version_at);
    EXPECT_EQ(received[1].method, "GET");
}

TEST_F(tk_http, StatusClassification)
{
    HTTPResponse response;
    EXPECT_EQ(response.status, 520);
    for (const auto& [status, success] : {std::pair{199, false}, {200, true}, {299, true}, {300, false}}) {
        response.status = status;
        EXPECT_EQ(response.IsSuccessStatus(), success) << status;
    }
}

// One scripted reply per row and the rejection it must give.
struct ErrorRow {
    const char* Name;
    loopback::Reply Reply;
    int32_t TimeoutMs;
    int Kind;
    int64_t TransferResult;
};

class tk_http_error : public tk_http, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(tk_http_error, RejectsWithKind)
{
    const ErrorRow& row = GetParam();
    loopback::Server server(s_certificates.get());
    ASSERT_TRUE(server.IsListening());
    server.Script(row.Reply);
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context && context->IsRunning());
    const Outcome outcome = ExchangeOne(*context, MakeRequest(server.Url("/x"), http::kHTTPGet, "", row.TimeoutMs));
    EXPECT_EQ(outcome.sent, 0);
    ASSERT_TRUE(outcome.failed) << "status " << outcome.status;
    EXPECT_EQ(outcome.kind, row.Kind);
    EXPECT_EQ(outcome.transferResult, row.TransferResult);
    EXPECT_EQ(outcome.setupResult, 0);
}

const ErrorRow kErrorRows[] = {
    {"BodyOverTheCap", {.body = std::string(4097, 'b')}, 1500, 5, 23},
    // Declared lengths above 1,024 are refused although the body cap is 4,096.
    {"DeclaredLengthOverTheCap", {.body = std::string(1025, 'b')}, 1500, 5, 23},
    {"DeclaredLongerThanSent", {.body = "abc", .declaredLength = 1025}, 1500, 5, 23},
    {"HeaderSectionOverTheCap", {.headers = "X-Pad: " + std::string(1000, 'p') + "\r\n"}, 1500, 5, 23},
    {"Stalled", {.body = "late", .stallMs = 800}, 200, 8, 28},
    {"ClosedWithoutReply", {.action = loopback::Reply::Action::CloseWithoutReply}, 1500, 26, 52},
};
INSTANTIATE_TEST_SUITE_P(table, tk_http_error, ::testing::ValuesIn(kErrorRows),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(tk_http, BodyAtTheCapIsDelivered)
{
    loopback::Server server(s_certificates.get());
    server.Script({.headers = "X-Len: 1\r\n", .body = std::string(1024, 'x')});
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context);
    const Outcome outcome = ExchangeOne(*context, MakeRequest(server.Url("/x")));
    ASSERT_TRUE(outcome.responded);
    EXPECT_EQ(outcome.body.size(), 1024u);
}

TEST_F(tk_http, VerificationCannotBeSkipped)
{
    loopback::Server server(s_certificates.get());
    server.Script({.body = "never"});
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext();  // no test CA
    ASSERT_TRUE(context);
    // Reading the system's CA store is slow under the sanitizers: a long
    // time-out keeps the row about verification, not about the clock.
    const Outcome outcome = ExchangeOne(*context, MakeRequest(server.Url("/x"), http::kHTTPGet, "", 6000));
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.kind, 12);
    EXPECT_EQ(outcome.transferResult, 60);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(tk_http, PlainHttpOnlyInTheTestTransportAndOnlyToLoopback)
{
    loopback::Server plain;
    plain.Script({.body = "plain"});
    http::HTTPContextPtr shipped = http::CURLLibrary::Get().CreateContext(Trusting(false));
    ASSERT_TRUE(shipped);
    const Outcome refused = ExchangeOne(*shipped, MakeRequest(plain.Url("/x")));
    ASSERT_TRUE(refused.failed);
    EXPECT_EQ(refused.kind, 1);
    EXPECT_EQ(plain.Connections(), 0);

    http::HTTPContextPtr testing = http::CURLLibrary::Get().CreateContext(Trusting(true));
    ASSERT_TRUE(testing);
    const Outcome allowed = ExchangeOne(*testing, MakeRequest(plain.Url("/x")));
    ASSERT_TRUE(allowed.responded);
    EXPECT_EQ(allowed.body, "plain");
}

TEST_F(tk_http, RedirectsStayOnHttpsAndOnTheSameHost)
{
    loopback::Server server(s_certificates.get());
    loopback::Server plain;
    // To plain http: refused before anything reaches the second server.
    server.Script({.status = 307, .headers = "Location: " + plain.Url("/x") + "\r\n"});
    // To another host name on the same port: refused.
    server.Script(
        {.status = 302, .headers = "Location: https://localhost:" + std::to_string(server.Port()) + "/y\r\n"});
    // On the same host: followed, and both replies' headers are kept.
    server.Script({.status = 302, .headers = "Location: /next\r\n"});
    server.Script({.status = 200, .headers = "X-Final: yes\r\n", .body = "moved"});
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context);

    const Outcome to_http = ExchangeOne(*context, MakeRequest(server.Url("/a"), http::kHTTPPost, "secret"));
    ASSERT_TRUE(to_http.failed);
    EXPECT_EQ(to_http.kind, 1);
    EXPECT_EQ(plain.Connections(), 0);

    const Outcome to_other = ExchangeOne(*context, MakeRequest(server.Url("/b")));
    ASSERT_TRUE(to_other.failed);
    EXPECT_EQ(to_other.kind, 5);

    const Outcome same = ExchangeOne(*context, MakeRequest(server.Url("/c")));
    ASSERT_TRUE(same.responded);
    EXPECT_EQ(same.body, "moved");
    EXPECT_EQ(HeaderValue(same, "Location"), "/next");
    EXPECT_EQ(HeaderValue(same, "X-Final"), "yes");

    const std::vector<loopback::Received> received = server.Requests();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[3].path, "/next");
}

TEST_F(tk_http, RedirectLoopStopsAtTheLimit)
{
    loopback::Server server(s_certificates.get());
    for (int i = 0; i < 10; ++i) {
        server.Script({.status = 302, .headers = "Location: /loop\r\n"});
    }
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = ExchangeOne(*context, MakeRequest(server.Url("/loop"), http::kHTTPGet, "", 5000));
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.kind, 17);
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(http::kHTTPMaxRedirects + 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(tk_http, RefusalsAtSendAndAtConfiguration)
{
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context);
    loopback::Server server(s_certificates.get());

    // Method 2 is rejected on the worker, before any connection.
    const Outcome bad_method = ExchangeOne(*context, MakeRequest(server.Url("/x"), 2));
    ASSERT_TRUE(bad_method.failed);
    EXPECT_EQ(bad_method.kind, 0);
    EXPECT_EQ(bad_method.transferResult, -1);
    EXPECT_EQ(bad_method.setupResult, -1);
    EXPECT_EQ(server.Connections(), 0);

    // Not a dispatcher thread: the callbacks cannot be bound.
    bool called = false;
    std::thread([&] {
        EXPECT_EQ(context
                      ->Send(
                          MakeRequest(server.Url("/x")), [&](const HTTPResponse&) { called = true; },
                          [&](const HTTPResponseError&) { called = true; })
                      .Code,
                  -996);
    }).join();
    EXPECT_FALSE(called);

    // Empty callbacks and invalid requests.
    HTTPRequest no_url = MakeRequest("");
    no_url.url = utilities::DString();
    EXPECT_EQ(context
                  ->Send(
                      no_url, [](const HTTPResponse&) {}, [](const HTTPResponseError&) {})
                  .Code,
              -999);
    EXPECT_EQ(
        context->Send(MakeRequest("https://127.0.0.1/"), http::ValueCallback(), [](const HTTPResponseError&) {}).Code,
        -999);
}

TEST_F(tk_http, StopDropsRequestsInFlight)
{
    loopback::Server server(s_certificates.get());
    server.Script({.body = "late", .stallMs = 1500});
    server.Script({.body = "late", .stallMs = 1500});
    http::HTTPContextPtr context = http::CURLLibrary::Get().CreateContext(Trusting());
    ASSERT_TRUE(context);
    std::atomic<int> callbacks{0};
    std::thread([&] {
        async::Dispatcher& d = async::Dispatcher::Instance();
        ASSERT_FALSE(d.CreateDispatcher("StopTest").IsEmpty());
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(context
                          ->Send(
                              MakeRequest(server.Url("/slow")), [&](const HTTPResponse&) { ++callbacks; },
                              [&](const HTTPResponseError&) { ++callbacks; })
                          .Code,
                      0);
        }
        // Let the worker start both transfers, then stop.
        for (int i = 0; i < 100 && server.Connections() == 0; ++i) {
            d.Update(true, 2);
        }
        EXPECT_TRUE(context->Stop());
        EXPECT_FALSE(context->IsRunning());
        for (int i = 0; i < 20; ++i) {
            d.Update(true, 5);
        }
        EXPECT_EQ(context
                      ->Send(
                          MakeRequest(server.Url("/x")), [](const HTTPResponse&) {}, [](const HTTPResponseError&) {})
                      .Code,
                  -992);
    }).join();
    EXPECT_EQ(callbacks.load(), 0);
    server.Stop();
}

TEST_F(tk_http, ErrorKindMap)
{
    const std::pair<int64_t, int> rows[] = {{1, 1},   {7, 2},   {3, 3},   {6, 4},   {23, 5},  {26, 6},  {27, 7},
                                            {28, 8},  {35, 9},  {51, 10}, {59, 11}, {60, 12}, {58, 13}, {90, 14},
                                            {47, 17}, {55, 18}, {56, 19}, {52, 26}, {0, 0},   {22, 0},  {99, 0}};
    for (const auto& [code, kind] : rows) {
        EXPECT_EQ(http::MapCurlError(code), kind) << code;
    }
}

}  // namespace

namespace {

TEST(tk_http_header_line, Table)
{
    std::unique_ptr<uint8_t[]> arena(new uint8_t[utilities::DAllocator::Get().RequiredMemorySize()]);
    ASSERT_TRUE(utilities::DAllocator::Get().InitializeMemory(arena.get()));
    const struct {
        std::string Line;
        http::HeaderLine Result;
        const char* Name;
        const char* Value;
    } rows[] = {
        {"X-Spaced:   a b\r\n", http::HeaderLine::Stored, "X-Spaced", "a b"},
        {"X-Empty:\r\n", http::HeaderLine::Stored, "X-Empty", ""},
        {"X-Tab:\tv\r\n", http::HeaderLine::Stored, "X-Tab", "\tv"},
        {"X-Folded: a\r\n b\r\n", http::HeaderLine::Stored, "X-Folded", "a b"},
        {":v\r\n", http::HeaderLine::Stored, "", "v"},
        {"HTTP/1.1 200 OK\r\n", http::HeaderLine::NotAHeader, nullptr, nullptr},
        {"\r\n", http::HeaderLine::NotAHeader, nullptr, nullptr},
        {"X-Spaces:   ", http::HeaderLine::Refused, nullptr, nullptr},
        {"X-Nothing:", http::HeaderLine::Refused, nullptr, nullptr},
        {"X-Long: " + std::string(1100, 'l') + "\r\n", http::HeaderLine::Refused, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        http::HTTPHeader header;
        const std::string& line = row.Line;
        EXPECT_EQ(http::ParseHeaderLine(line.data(), line.size(), header), row.Result) << row.Line;
        if (row.Name != nullptr && row.Result == http::HeaderLine::Stored) {
            EXPECT_EQ(std::string(header.name.Data(), header.name.Length()), row.Name);
            EXPECT_EQ(std::string(header.value.Data(), header.value.Length()), row.Value);
        }
    }
    const char with_nul[] = "X-Cut: a\0b\r\n";
    http::HTTPHeader cut;
    ASSERT_EQ(http::ParseHeaderLine(with_nul, sizeof with_nul - 1, cut), http::HeaderLine::Stored);
    EXPECT_EQ(std::string(cut.value.Data(), cut.value.Length()), "a");
    utilities::DAllocator::Get().ShutdownMemory();
}

}  // namespace
