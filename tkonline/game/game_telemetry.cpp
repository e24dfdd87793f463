#include "tkonline/telemetry/game_telemetry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/jolib/util/console/cmdline.h"
#include "lib/jolib/util/memory/heap.h"
#include "platform/os/os.h"
#include "tkonline/telemetry/telemetry.h"

using tk::utilities::DJSONMember;
using tk::utilities::DJSONObject;
using tk::utilities::DJSONValue;
using tk::utilities::DString;

namespace {

cmdline_option telemetry_opt("-telemetry", CMDLINE_TAKES_VALUE);
cmdline_option telemetry_opt_endpoint("-telemetry_endpoint", CMDLINE_TAKES_VALUE);

// Written only by start-up and shutdown, when no event is raised.
tk::telemetry::TelemetryHandle* telemetry_client = nullptr;
void* telemetry_arena = nullptr;

int ignore_assert(const char*, const char*, const char*, int, const char*)
{
    return 0;
}

void ignore_log(const char*, const char*) {}

const char* trim(char* text)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) {
        *--end = 0;
    }
    return text;
}

// -1 unknown, 0 off, 1 on.
int parse_switch(const char* text)
{
    static constexpr const char* kOn[] = {"on", "1", "true", "yes"};
    static constexpr const char* kOff[] = {"off", "0", "false", "no"};
    for (const char* word : kOn) {
        if (std::strcmp(text, word) == 0) {
            return 1;
        }
    }
    for (const char* word : kOff) {
        if (std::strcmp(text, word) == 0) {
            return 0;
        }
    }
    return -1;
}

void set_endpoint(telemetry_config& config, const char* text)
{
    std::snprintf(config.endpoint, sizeof config.endpoint, "%s", text);
}

DJSONValue position_object(const telemetry_point& point)
{
    // Whole metres, halves away from zero: enough to tell places apart.
    DJSONObject members{
        DJSONMember(DString("x"), DJSONValue(std::round(point.x), 7)),
        DJSONMember(DString("y"), DJSONValue(std::round(point.y), 7)),
        DJSONMember(DString("z"), DJSONValue(std::round(point.z), 7)),
    };
    return DJSONValue(std::move(members));
}

void send(const char* type, DJSONObject&& members)
{
    if (telemetry_client == nullptr) {
        return;
    }
    const DJSONValue payload(std::move(members));
    (void)telemetry_client->client->AddEvent(type, payload);
}

// A text context value; null sends JSON null.
void set_context_text(const char* key, const char* text)
{
    if (telemetry_client != nullptr) {
        (void)telemetry_client->client->SetContext(key, text ? DJSONValue(text) : DJSONValue(nullptr));
    }
}

void set_context_integer(const char* key, int32_t value)
{
    if (telemetry_client != nullptr) {
        (void)telemetry_client->client->SetContext(key, DJSONValue(static_cast<int64_t>(value)));
    }
}

const char* pick(const char* const* names, size_t count, int32_t kind)
{
    return kind >= 0 && static_cast<size_t>(kind) < count ? names[kind] : "unknown";
}

}  // namespace

telemetry_config telemetry_config_resolve(const char* file_text, const char* option_telemetry,
                                          const char* option_endpoint)
{
    telemetry_config config;
    if (file_text != nullptr) {
        char line[512];
        const char* at = file_text;
        while (*at != 0) {
            const char* const end = std::strchr(at, '\n');
            const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
            std::snprintf(line, sizeof line, "%.*s", static_cast<int>(length < sizeof line ? length : 0), at);
            at += length + (end ? 1 : 0);
            char* const equals = std::strchr(line, '=');
            if (line[0] == '#' || line[0] == ';' || equals == nullptr) {
                continue;
            }
            *equals = 0;
            const char* const key = trim(line);
            const char* const value = trim(equals + 1);
            if (std::strcmp(key, "enabled") == 0) {
                config.enabled = parse_switch(value) == 1;
            } else if (std::strcmp(key, "endpoint") == 0) {
                set_endpoint(config, value);
            }
        }
    }
    if (option_telemetry != nullptr) {
        config.enabled = parse_switch(option_telemetry) == 1;
    }
    if (option_endpoint != nullptr) {
        set_endpoint(config, option_endpoint);
    }
    return config;
}

telemetry_config telemetry_config_read()
{
    char folder[1024];
    char text[4096] = {};
    const int64_t length = os_user_config_dir(folder, sizeof folder);
    if (length > 0 && static_cast<size_t>(length) < sizeof folder - 32) {
        char path[1100];
        std::snprintf(path, sizeof path, "%s/skyline/telemetry.ini", folder);
        const int64_t got = os_file_read_owned(path, text, sizeof text - 1);
        text[got > 0 ? got : 0] = 0;
    }
    const char* const option =
        (telemetry_opt.flags & CMDLINE_PRESENT) ? cmdline_option_value(&telemetry_opt, 0) : nullptr;
    const char* const endpoint =
        (telemetry_opt_endpoint.flags & CMDLINE_PRESENT) ? cmdline_option_value(&telemetry_opt_endpoint, 0) : nullptr;
    return telemetry_config_resolve(text[0] ? text : nullptr, option, endpoint);
}

void telemetry_startup()
{
    telemetry_startup_with(telemetry_config_read());
}

void telemetry_startup_with(const telemetry_config& config)
{
    if (telemetry_client != nullptr) {
        return;
    }
    const bool endpoint_valid = tk::telemetry::IsValidEndpoint(config.endpoint);
    if (!config.enabled || !endpoint_valid) {
        if (config.enabled) {
            std::fprintf(stderr, "telemetry: the endpoint must be https://host[:port]; telemetry stays off\n");
        }
        // Turning telemetry off takes what it kept with it.
        char folder[1024];
        tk::telemetry::TelemetrySpoolFolder(folder, sizeof folder);
        tk::telemetry::TelemetrySpool::DeleteFolder(folder);
        return;
    }
    tk::telemetry::TelemetryManager& manager = tk::telemetry::GetTelemetryManager();
    bool memory = manager.IsMemoryInitialized();
    if (!memory) {
        if (telemetry_arena == nullptr) {
            telemetry_arena = heap_alloc_locked(manager.RequiredMemorySize(), 0);
        }
        memory = telemetry_arena != nullptr && manager.InitializeMemory(telemetry_arena);
    }
    manager.SetAssertHandler(&ignore_assert);
    manager.SetLogHandler(&ignore_log);
    tk::telemetry::SetTelemetryEndpoint(config.endpoint);
    telemetry_client = manager.CreateClient();
    if (telemetry_client == nullptr) {
        return;
    }
    const bool curl = tk::http::CURLLibrary::Get().Initialize(true);
    const bool platform = tk::ovra::InitializePlatform(tk::ovra::GetPlatformSettings(), 1);
    if (!memory || !curl || !platform) {
        telemetry_shutdown();
        return;
    }
    char label[256];
    std::snprintf(label, sizeof label, "%s%s", SKYLINE_TELEMETRY_APP_NAME, SKYLINE_TELEMETRY_BUILD_DATE);
    const tk::ovra::AppIdentity identity(SKYLINE_TELEMETRY_APP_NAME, label);
    const tk::telemetry::TelemetrySettings settings;
    if (telemetry_client->client->Initialize(identity, settings).IsFailure()) {
        telemetry_shutdown();
    }
}

void telemetry_shutdown()
{
    if (telemetry_client != nullptr) {
        (void)tk::telemetry::GetTelemetryManager().ReleaseClient(telemetry_client);
    }
    telemetry_client = nullptr;
    tk::ovra::ShutdownPlatform(tk::ovra::GetPlatformSettings());
    tk::http::CURLLibrary::Get().Shutdown();
}

bool telemetry_running()
{
    return telemetry_client != nullptr;
}

void telemetry_frame_step() {}

void telemetry_send_achievement(const char* name)
{
    if (name == nullptr || telemetry_client == nullptr) {
        return;
    }
    send("achievement", DJSONObject{DJSONMember(DString("name"), DJSONValue(name))});
}

void telemetry_send_upgrade(int32_t kind, const char16_t* name, const char* category, int64_t level)
{
    if (telemetry_client == nullptr || name == nullptr) {
        return;
    }
    static constexpr const char* kKinds[] = {"car", "weapon"};
    DJSONObject members{
        DJSONMember(DString("type"), DJSONValue(pick(kKinds, 2, kind))),
        DJSONMember(DString("name"), DJSONValue(name)),
        DJSONMember(DString("level"), DJSONValue(level)),
    };
    if (kind == 0 && category != nullptr) {
        (void)members.SetImpl(DJSONMember(DString("category"), DJSONValue(category)));
    }
    send("upgrade", std::move(members));
}

void telemetry_send_customize_used(const char* type, const char16_t* item)
{
    if (telemetry_client == nullptr || type == nullptr || item == nullptr) {
        return;
    }
    send("customize_used",
         DJSONObject{DJSONMember(DString("type"), DJSONValue(type)), DJSONMember(DString("item"), DJSONValue(item))});
}

void telemetry_send_customize_used(const char* type, const char* item)
{
    if (telemetry_client == nullptr || type == nullptr || item == nullptr) {
        return;
    }
    send("customize_used",
         DJSONObject{DJSONMember(DString("type"), DJSONValue(type)), DJSONMember(DString("item"), DJSONValue(item))});
}

void telemetry_send_death(int32_t kind, const char* source, const telemetry_point& position)
{
    if (telemetry_client == nullptr || source == nullptr) {
        return;
    }
    static constexpr const char* kKinds[] = {"enemy", "suicide", "car"};
    send("death", DJSONObject{DJSONMember(DString("type"), DJSONValue(pick(kKinds, 3, kind))),
                              DJSONMember(DString("source"), DJSONValue(source)),
                              DJSONMember(DString("position"), position_object(position))});
}

void telemetry_send_kill(int32_t kind, const telemetry_point& killer, const telemetry_point& victim,
                         const char* victim_name, const char* weapon, bool fine_aim)
{
    if (telemetry_client == nullptr || victim_name == nullptr) {
        return;
    }
    static constexpr const char* kKinds[] = {"range", "melee", "synched_finisher", "stealth", "ram"};
    DJSONObject members{
        DJSONMember(DString("kill_type"), DJSONValue(pick(kKinds, 5, kind))),
        DJSONMember(DString("position"), position_object(killer)),
        DJSONMember(DString("enemy_position"), position_object(victim)),
        DJSONMember(DString("enemy"), DJSONValue(victim_name)),
        DJSONMember(DString("fine_aim"), DJSONValue(fine_aim)),
    };
    if ((kind == 0 || kind == 1) && weapon != nullptr && weapon[0] != 0) {
        (void)members.SetImpl(DJSONMember(DString("weapon"), DJSONValue(weapon)));
    }
    send("kill", std::move(members));
}

void telemetry_send_mission(const char* mission, int32_t status, int32_t type, const telemetry_point& position,
                            float total_duration, float duration)
{
    if (telemetry_client == nullptr || mission == nullptr) {
        return;
    }
    static constexpr const char* kStatuses[] = {"start", "finish", "abort"};
    static constexpr const char* kTypes[] = {"crit_path", "start", "minor_activity", "job"};
    DJSONObject members{
        DJSONMember(DString("mission"), DJSONValue(mission)),
        DJSONMember(DString("mission_status"), DJSONValue(pick(kStatuses, 3, status))),
        DJSONMember(DString("position"), position_object(position)),
        DJSONMember(DString("total_duration"), DJSONValue(total_duration, 7)),
        DJSONMember(DString("mission_type"), DJSONValue(pick(kTypes, 4, type))),
    };
    if (status == 1) {
        (void)members.SetImpl(DJSONMember(DString("duration"), DJSONValue(duration, 7)));
    }
    send("mission", std::move(members));
}

void telemetry_send_skill_unlock(const char16_t* name)
{
    if (telemetry_client == nullptr || name == nullptr) {
        return;
    }
    send("skill_unlock", DJSONObject{DJSONMember(DString("name"), DJSONValue(name))});
}

void telemetry_set_coop(const char* mode)
{
    set_context_text("coop", mode);
}

void telemetry_set_coop()
{
    set_context_text("coop", nullptr);
}

void telemetry_set_difficulty(int32_t level)
{
    set_context_integer("difficulty", level);
}

void telemetry_set_current_mission(const char* mission)
{
    set_context_text("current_mission", mission);
}

void telemetry_set_current_mission()
{
    set_context_text("current_mission", nullptr);
}

void telemetry_set_player_level(int32_t level)
{
    set_context_integer("player_level", level);
}
