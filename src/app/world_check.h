// The world section of the self-check.
#pragma once

#include "app/self_check.h"

/// Reads the sample world blob beside the program (blob3.fbow), fixes it up
/// and makes its objects in a world of the game's object classes, parents
/// before children: three objects of one family, found by handle and by
/// name and linked to their parents, and a record of an unknown class
/// skipped. Expects the file layer started by the content section; a missing
/// or malformed blob gives FAILED lines, and the steps that need it are
/// reported failed without running.
void check_world(check_counter& c);
