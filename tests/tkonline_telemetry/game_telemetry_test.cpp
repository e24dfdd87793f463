#include "tkonline/telemetry/game_telemetry.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "telemetry_fixture.h"

using namespace telemetry_test;
using tk::utilities::DJSONValue;

namespace {

void RaiseEveryEvent()
{
    const telemetry_point here{10.4f, -2.5f, 7.5f};
    telemetry_send_achievement("first_blood");
    telemetry_send_upgrade(0, u"Coupe", "torque", 2);
    telemetry_send_upgrade(1, u"Pistol", "", 3);
    telemetry_send_customize_used("hat", u"Cap");
    telemetry_send_customize_used("vehicle", "paint");
    telemetry_send_death(0, "gang", here);
    telemetry_send_kill(0, here, here, "thug", "pistol", true);
    telemetry_send_kill(2, here, here, "player", "pistol", false);
    telemetry_send_mission("intro", 0, 0, here, 0.0f, -1.0f);
    telemetry_send_mission("intro", 1, 0, here, 120.0f, 60.0f);
    telemetry_send_skill_unlock(u"Sprint");
    telemetry_set_coop("joined");
    telemetry_set_coop();
    telemetry_set_difficulty(1);
    telemetry_set_current_mission("intro");
    telemetry_set_current_mission();
    telemetry_set_player_level(4);
}

TEST(telemetry_config, FileAndCommandLine)
{
    const struct {
        const char* File;
        const char* Option;
        const char* Endpoint;
        bool Enabled;
        const char* Expected;
    } rows[] = {
        {nullptr, nullptr, nullptr, false, ""},
        {"enabled = on\nendpoint = https://t.example:8443\n", nullptr, nullptr, true, "https://t.example:8443"},
        {"# comment\nenabled=yes\r\n", nullptr, nullptr, true, ""},
        {"enabled = on\nendpoint = https://a\n", "off", nullptr, false, "https://a"},
        {"enabled = off\n", "on", "https://b:1", true, "https://b:1"},
        {"enabled = maybe\n", nullptr, nullptr, false, ""},
    };
    for (const auto& row : rows) {
        const telemetry_config config = telemetry_config_resolve(row.File, row.Option, row.Endpoint);
        EXPECT_EQ(config.enabled, row.Enabled) << (row.File ? row.File : "(none)");
        EXPECT_STREQ(config.endpoint, row.Expected);
    }
}

TEST_F(telemetry, OffUnlessTurnedOnWithAValidEndpoint)
{
    const std::string port = std::to_string(m_server->Port());
    const std::vector<telemetry_config> rows = [&] {
        std::vector<telemetry_config> made(5);
        made[1].enabled = true;  // no endpoint
        const std::string endpoints[] = {"http://127.0.0.1:" + port, "https://127.0.0.1:" + port + "/x",
                                         "https://127.0.0.1:" + port + "/"};
        for (int i = 0; i < 3; ++i) {
            made[2 + i].enabled = true;
            std::snprintf(made[2 + i].endpoint, sizeof made[2 + i].endpoint, "%s", endpoints[i].c_str());
        }
        return made;
    }();
    for (const telemetry_config& config : rows) {
        SCOPED_TRACE(config.endpoint);
        // A spool left from an earlier run goes when telemetry is off.
        std::filesystem::create_directories(m_spool);
        std::ofstream(m_spool + "/batch-0000000000000001.json") << R"({"s":{},"e":[]})";
        telemetry_startup_with(config);
        EXPECT_FALSE(telemetry_running());
        RaiseEveryEvent();
        const std::set<std::string> threads = ThreadNames();
        EXPECT_EQ(threads.count("Telemetry"), 0u);
        EXPECT_EQ(threads.count("CURLHTTP"), 0u);
        EXPECT_FALSE(std::filesystem::exists(m_spool + "/batch-0000000000000001.json"));
        telemetry_shutdown();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_server->Connections(), 0);
    ASSERT_TRUE(tk::http::CURLLibrary::Get().Initialize(true));
}

// The game's events against the service: each payload has the members of
// its row, positions in whole metres, and nothing personal anywhere.
TEST_F(telemetry, GameEventsCarryTheirMembersAndNothingPersonal)
{
    // The reply waits, so every event is raised during the handshake and
    // goes out in the first batch.
    m_server->Script(Status(200, kGoodReply, loopback::Reply::kHeld));
    for (int i = 0; i < 8; ++i) {
        m_server->Script(Status(200));
    }
    telemetry_config config;
    config.enabled = true;
    std::snprintf(config.endpoint, sizeof config.endpoint, "%s", m_server->Url("").c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    telemetry_startup_with(config);
    ASSERT_TRUE(telemetry_running());
    RaiseEveryEvent();
    m_server->ReleaseHeld();
    const bool sent = WaitRequests(2);
    telemetry_shutdown();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(telemetry_running());
    ASSERT_TRUE(sent);
    ASSERT_TRUE(tk::http::CURLLibrary::Get().Initialize(true));

    std::string all;
    std::vector<DJSONValue> events;
    for (const loopback::Received& request : m_server->Requests()) {
        all += request.path + request.headers + request.body;
        const DJSONValue batch = tk::utilities::ParseJSON(request.body.c_str(), true);
        const DJSONValue* const list = batch.IsObject() ? batch.Member("e") : nullptr;
        if (list != nullptr && list->IsArray()) {
            for (const DJSONValue& event : *list->GetArray()) {
                events.emplace_back(event);
            }
        }
    }
    auto find = [&](const char* type, int nth) -> const DJSONValue* {
        for (const DJSONValue& event : events) {
            if (std::string(event.Member("type")->GetString()->Data()) == type && nth-- == 0) {
                return event.Member("d");
            }
        }
        return nullptr;
    };
    auto members = [](const DJSONValue* payload) {
        std::set<std::string> names;
        if (payload != nullptr && payload->IsObject()) {
            for (const auto& member : *payload->GetObject()) {
                names.insert(member.Key.Data());
            }
        }
        return names;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ(members(find("achievement", 0)), (Names{"name"}));
    EXPECT_EQ(members(find("upgrade", 0)), (Names{"type", "name", "level", "category"}));
    EXPECT_EQ(members(find("upgrade", 1)), (Names{"type", "name", "level"}));
    EXPECT_EQ(members(find("customize_used", 0)), (Names{"type", "item"}));
    EXPECT_EQ(members(find("death", 0)), (Names{"type", "source", "position"}));
    EXPECT_EQ(members(find("kill", 0)),
              (Names{"kill_type", "position", "enemy_position", "enemy", "fine_aim", "weapon"}));
    EXPECT_EQ(members(find("kill", 1)), (Names{"kill_type", "position", "enemy_position", "enemy", "fine_aim"}));
    EXPECT_EQ(members(find("mission", 0)),
              (Names{"mission", "mission_status", "position", "total_duration", "mission_type"}));
    EXPECT_EQ(members(find("mission", 1)),
              (Names{"mission", "mission_status", "position", "total_duration", "mission_type", "duration"}));
    EXPECT_EQ(members(find("skill_unlock", 0)), (Names{"name"}));
    EXPECT_NE(all.find(R"("position":{)"), std::string::npos);
    for (const char* text :
         {R"("x":10.0)", R"("y":-3.0)", R"("z":8.0)", R"("coop":"joined")", R"("coop":null)", R"("difficulty":1)",
          R"("current_mission":"intro")", R"("current_mission":null)", R"("player_level":4)"}) {
        EXPECT_NE(all.find(text), std::string::npos) << text;
    }

    // Privacy: no account, host or domain name, no home or configuration
    // path, not the install id's own text; nothing on the console.
    const tk::ovra::AccountNames names = tk::ovra::GetAccountNames();
    for (const tk::utilities::DString* name : {&names.UserName, &names.HostName, &names.Domain}) {
        if (name->IsValid() && name->Length() >= 3) {
            EXPECT_EQ(all.find(name->Data()), std::string::npos);
        }
    }
    const char* const home = std::getenv("HOME");
    if (home != nullptr && std::string(home).size() > 1) {
        EXPECT_EQ(all.find(home), std::string::npos);
    }
    EXPECT_EQ(all.find(m_dir.string()), std::string::npos);
    const tk::utilities::DString install = tk::ovra::MakeAccountUserID();
    ASSERT_TRUE(install.IsValid());
    EXPECT_EQ(all.find(install.Data()), std::string::npos);
    EXPECT_EQ(out.find("127.0.0.1"), std::string::npos);
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_EQ(out.find("kill"), std::string::npos);
}

}  // namespace
