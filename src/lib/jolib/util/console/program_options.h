// The program's command-line options. Main initialisation and the boot
// state read the ones that have an effect; the others are accepted on the
// command line and change nothing.
#pragma once

#include "lib/jolib/util/console/cmdline.h"

constexpr uint32_t PROGRAM_OPTION_COUNT = 26;

extern cmdline_option cmdline_opt_aa;
extern cmdline_option cmdline_opt_aa4x;
extern cmdline_option cmdline_opt_logasserts;
extern cmdline_option cmdline_opt_quitonassert;
extern cmdline_option cmdline_opt_cubemap_capture;
extern cmdline_option cmdline_opt_connect_lobby;
extern cmdline_option cmdline_opt_auth_login;     // online login value
extern cmdline_option cmdline_opt_auth_password;  // online password: wipe it once handed on
extern cmdline_option cmdline_opt_auth_type;      // online login type
extern cmdline_option cmdline_opt_dadidariro;     // the locale that chooses the language
extern cmdline_option cmdline_opt_fullscreen;
extern cmdline_option cmdline_opt_memlogging;
extern cmdline_option cmdline_opt_720p;
extern cmdline_option cmdline_opt_1080p;
extern cmdline_option cmdline_opt_480p;
extern cmdline_option cmdline_opt_640p;
extern cmdline_option cmdline_opt_autogamestarts;
extern cmdline_option cmdline_opt_debugshaders;
extern cmdline_option cmdline_opt_nvhdr;
extern cmdline_option cmdline_opt_packfiles;
extern cmdline_option cmdline_opt_patch;
extern cmdline_option cmdline_opt_renderdoc;
extern cmdline_option cmdline_opt_vdir_also;
extern cmdline_option cmdline_opt_vdir_lua;
extern cmdline_option cmdline_opt_widescreen;
extern cmdline_option cmdline_opt_localize_language;  // the language by name (first value)

// All of them in the order they are registered.
extern cmdline_option* const program_options[PROGRAM_OPTION_COUNT];
