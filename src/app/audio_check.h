// The audio section of the self-check.
#pragma once

#include "app/self_check.h"

/// Starts the sound engine on the SDL output (SDL's choice of driver, the
/// dummy driver when no device opens), loads the sample banks Init.bnk_pc
/// and test_boot.bnk_pc from `folder` through the table stream device,
/// plays "test_tone" to its end and shuts the engine down. Prints the
/// driver it used; missing banks give FAILED lines. Then the same through
/// the audio library: start-up with the sample content, "test_tone" on the
/// 2D object, shutdown.
void check_audio(check_counter& c, const char* folder);
