// A process for the launcher-login test: parses its own command line as the
// game does, takes the login, and says (without ever printing a value) what
// is left of the password in /proc/self/cmdline and in the environment, and
// whether the record holds the expected values.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/multi/multi_core/multi_online.h"
#include "lib/jolib/util/console/program_options.h"
#include "platform/os/os.h"

int main(int argc, char** argv)
{
    cmdline_parse_process(argc, argv);
    multi_online_credentials_from_launcher(&cmdline_opt_auth_login, &cmdline_opt_auth_password, &cmdline_opt_auth_type);

    // The expected values come in the probe's own environment variable.
    const char* const expected = std::getenv("LOGIN_PROBE_EXPECT");
    char cmdline[8192] = {};
    const int64_t length = os_file_read_small("/proc/self/cmdline", cmdline, sizeof(cmdline) - 1);
    bool leaked = false;
    for (int64_t i = 0; i < length; i += static_cast<int64_t>(std::strlen(cmdline + i)) + 1) {
        leaked = leaked || std::strstr(cmdline + i, "canary") != nullptr;
    }
    const multi_online_state* const state = multi_online_state_get();
    char record[1024];
    std::snprintf(record, sizeof(record), "%s|%s|%s", state->login, state->password, state->login_type);
    std::printf("cmdline %s\n", leaked ? "leaked" : "clean");
    std::printf("environment %s\n",
                std::getenv("AUTH_PASSWORD") != nullptr || std::getenv("AUTH_LOGIN") != nullptr ? "leaked" : "clean");
    std::printf("record %s\n", expected != nullptr && std::strcmp(record, expected) == 0 ? "as expected" : "different");
    std::printf("refused %d\n", state->credentials_refused);
    std::fflush(stdout);
    return 0;
}
