#include "lib/jolib/util/console/program_options.h"

// Defined in this order, they are constructed and linked into the pending
// ring in this order.
cmdline_option cmdline_opt_aa("-aa", 0);
cmdline_option cmdline_opt_aa4x("-aa4x", 0);
cmdline_option cmdline_opt_logasserts("-logasserts", CMDLINE_TAKES_VALUE);
cmdline_option cmdline_opt_quitonassert("-quitonassert", 0);
cmdline_option cmdline_opt_cubemap_capture("-cubemap_capture", 0);
cmdline_option cmdline_opt_connect_lobby("+connect_lobby", CMDLINE_TAKES_VALUE);
cmdline_option cmdline_opt_auth_login("-AUTH_LOGIN", CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
cmdline_option cmdline_opt_auth_password(CMDLINE_AUTH_PASSWORD_NAME, CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
cmdline_option cmdline_opt_auth_type("-AUTH_TYPE", CMDLINE_TAKES_VALUE | CMDLINE_REQUIRED);
cmdline_option cmdline_opt_dadidariro("-dadidariro", CMDLINE_TAKES_VALUE);
cmdline_option cmdline_opt_fullscreen("-fullscreen", 0);
cmdline_option cmdline_opt_memlogging("-memlogging", 0);
cmdline_option cmdline_opt_720p("-720p", 0);
cmdline_option cmdline_opt_1080p("-1080p", 0);
cmdline_option cmdline_opt_480p("-480p", 0);
cmdline_option cmdline_opt_640p("-640p", 0);
cmdline_option cmdline_opt_autogamestarts("-autogamestarts", 0);
cmdline_option cmdline_opt_debugshaders("-debugshaders", 0);
cmdline_option cmdline_opt_nvhdr("-nvhdr", 0);
cmdline_option cmdline_opt_packfiles("-packfiles", 0);
cmdline_option cmdline_opt_patch("-patch", 0);
cmdline_option cmdline_opt_renderdoc("-renderdoc", 0);
cmdline_option cmdline_opt_vdir_also("-vdir_also", 0);
cmdline_option cmdline_opt_vdir_lua("-vdir_lua", 0);
cmdline_option cmdline_opt_widescreen("-widescreen", 0);
cmdline_option cmdline_opt_localize_language("-localize_language", CMDLINE_TAKES_VALUE);

cmdline_option* const program_options[PROGRAM_OPTION_COUNT] = {
    &cmdline_opt_aa,
    &cmdline_opt_aa4x,
    &cmdline_opt_logasserts,
    &cmdline_opt_quitonassert,
    &cmdline_opt_cubemap_capture,
    &cmdline_opt_connect_lobby,
    &cmdline_opt_auth_login,
    &cmdline_opt_auth_password,
    &cmdline_opt_auth_type,
    &cmdline_opt_dadidariro,
    &cmdline_opt_fullscreen,
    &cmdline_opt_memlogging,
    &cmdline_opt_720p,
    &cmdline_opt_1080p,
    &cmdline_opt_480p,
    &cmdline_opt_640p,
    &cmdline_opt_autogamestarts,
    &cmdline_opt_debugshaders,
    &cmdline_opt_nvhdr,
    &cmdline_opt_packfiles,
    &cmdline_opt_patch,
    &cmdline_opt_renderdoc,
    &cmdline_opt_vdir_also,
    &cmdline_opt_vdir_lua,
    &cmdline_opt_widescreen,
    &cmdline_opt_localize_language,
};
