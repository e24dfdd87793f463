// The telemetry tests' fixture: one arena for the process (libcurl's global
// state allocates from it), a loopback HTTPS server with a test CA, a spool
// and configuration folder of each test's own, and a virtual clock on the
// client's worker so that minute-long waits take no real time.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../tkonline/loopback_server.h"
#include "tkonline/http/httpcontext.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/ovra/dplatform.h"
#include "tkonline/telemetry/game_telemetry.h"
#include "tkonline/telemetry/telemetry.h"

namespace telemetry_test {

inline constexpr int64_t kMinuteNs = 60ll * 1000 * 1000 * 1000;

// Each sleep of the worker moves virtual time by what it asked for and
// takes 1 ms of real time; tests move it further in jumps.
struct VirtualClock {
    std::atomic<int64_t> now{1000000000};
    static int64_t Now(void* context) { return static_cast<VirtualClock*>(context)->now.load(); }
    static void Sleep(void* context, int64_t ns)
    {
        static_cast<VirtualClock*>(context)->now.fetch_add(ns);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Advance(int64_t ns) { now.fetch_add(ns); }
    tk::async::DispatcherClock Clock() { return tk::async::DispatcherClock{&Now, &Sleep, this}; }
};

// The names of this process's threads.
inline std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    if (DIR* const tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name)) {
                names.insert(name);
            }
        }
        closedir(tasks);
    }
    return names;
}

template <class F>
bool WaitFor(F condition, int timeout_ms = 8000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

inline loopback::Reply Status(int status, std::string body = "", int stall_ms = 0)
{
    loopback::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.stallMs = stall_ms;
    return reply;
}

inline const char* kGoodReply = R"({"sid":"a","turi":"/t/1","topic":"q"})";

// The event types of a batch text, in order; empty when it is no batch.
inline std::vector<std::string> EventTypes(const std::string& body)
{
    std::vector<std::string> types;
    const tk::utilities::DJSONValue batch = tk::utilities::ParseJSON(body.c_str(), true);
    const tk::utilities::DJSONValue* const events = batch.IsObject() ? batch.Member("e") : nullptr;
    if (events == nullptr || !events->IsArray()) {
        return types;
    }
    for (const tk::utilities::DJSONValue& event : *events->GetArray()) {
        const tk::utilities::DJSONValue* const type = event.Member("type");
        types.push_back(type && type->GetString() ? type->GetString()->Data() : "?");
    }
    return types;
}

class telemetry : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::unique_ptr<uint8_t[]> arena;
        tk::utilities::DAllocator& allocator = tk::utilities::DAllocator::Get();
        if (!allocator.IsMemoryInitialized()) {
            arena = std::make_unique_for_overwrite<uint8_t[]>(allocator.RequiredMemorySize());
            ASSERT_TRUE(allocator.InitializeMemory(arena.get()));
        }
    }

    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("skyline-telemetry-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_dir / "config");
        const char* const saved = std::getenv("XDG_CONFIG_HOME");
        m_saved_config = saved ? saved : "";
        m_had_config = saved != nullptr;
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_spool = (m_dir / "spool").string();
        tk::telemetry::SetTelemetrySpoolFolder(m_spool.c_str());
        m_certificates = std::make_unique<loopback::TestCertificates>();
        ASSERT_TRUE(m_certificates->IsValid());
        m_server = std::make_unique<loopback::Server>(m_certificates.get());
        ASSERT_TRUE(m_server->IsListening());
        m_transport.caFile = m_certificates->CAFile();
        m_clock_seam = m_clock.Clock();
        tk::telemetry::SetTelemetryTestSeams(&m_transport, &m_clock_seam);
        tk::telemetry::SetTelemetryEndpoint(m_server->Url("").c_str());
        ASSERT_TRUE(tk::http::CURLLibrary::Get().Initialize(true));
        tk::ovra::InitializePlatform(tk::ovra::GetPlatformSettings(), 1);
    }

    void TearDown() override
    {
        if (m_handle != nullptr) {
            EXPECT_TRUE(tk::telemetry::GetTelemetryManager().ReleaseClient(m_handle));
        }
        telemetry_shutdown();  // the game's client, when a test left it running
        m_server->Stop();
        tk::telemetry::SetTelemetryTestSeams(nullptr, nullptr);
        tk::telemetry::SetTelemetryEndpoint("");
        tk::telemetry::SetTelemetrySpoolFolder("");
        tk::ovra::ShutdownPlatform(tk::ovra::GetPlatformSettings());
        tk::http::CURLLibrary::Get().Shutdown();
        if (m_had_config) {
            setenv("XDG_CONFIG_HOME", m_saved_config.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // A client made and started; the settings as given (defaults otherwise).
    tk::telemetry::TelemetryClient* Start(const tk::telemetry::TelemetrySettings& settings = {})
    {
        m_handle = tk::telemetry::GetTelemetryManager().CreateClient();
        if (m_handle == nullptr) {
            return nullptr;
        }
        const tk::ovra::AppIdentity identity("TestGame", "TestGameJan 1 2020");
        if (m_handle->client->Initialize(identity, settings).IsFailure()) {
            return nullptr;
        }
        return m_handle->client;
    }

    // Starts a client whose handshake succeeds and waits for Running; the
    // replies given answer the requests after the handshake.
    tk::telemetry::TelemetryClient* StartRunning(const std::vector<loopback::Reply>& then = {},
                                                 const tk::telemetry::TelemetrySettings& settings = {})
    {
        m_server->Script(Status(200, kGoodReply));
        for (const loopback::Reply& reply : then) {
            m_server->Script(reply);
        }
        tk::telemetry::TelemetryClient* const client = Start(settings);
        if (client == nullptr || !WaitFor([&] { return client->State() == tk::telemetry::TelemetryState::Running; })) {
            return nullptr;
        }
        return client;
    }

    size_t Requests() { return m_server->Requests().size(); }
    bool WaitRequests(size_t count, int timeout_ms = 8000)
    {
        return WaitFor([&] { return Requests() >= count; }, timeout_ms);
    }
    // Moves virtual time past one batch interval.
    void NextBatch() { m_clock.Advance(5100ll * 1000 * 1000); }

    std::filesystem::path m_dir;
    std::string m_spool;
    std::string m_saved_config;
    bool m_had_config = false;
    std::unique_ptr<loopback::TestCertificates> m_certificates;
    std::unique_ptr<loopback::Server> m_server;
    tk::http::HTTPTestTransport m_transport;
    VirtualClock m_clock;
    tk::async::DispatcherClock m_clock_seam;
    tk::telemetry::TelemetryHandle* m_handle = nullptr;
};

}  // namespace telemetry_test
