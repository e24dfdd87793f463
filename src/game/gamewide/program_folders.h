// The program's two folders: the executable's folder (made the working
// directory at start) and the dumps folder beside it, where crash reports
// go. Both are wide text of the engine (char16_t) holding the path's bytes
// one to a character, so narrowing gives the path back unchanged.
//
// Main thread, once at start; the getters from any thread afterwards.
#pragma once

#include <cstdint>

#include "lib/jolib/util/strings/wide_string.h"

// Room of each folder in characters, terminator included (paths here may be
// far longer than the 260 characters of other systems).
constexpr int32_t PROGRAM_FOLDER_CAPACITY = 4096;

// Prints by the printf conventions of safe_swprintf into a buffer of
// `capacity` characters: the count of characters written, or -1 when the text
// and its terminator do not fit (or the format cannot be printed).
template <typename... Args>
int wstring_printf(char16_t* buffer, int32_t capacity, const char16_t* format, Args... args)
{
    if (buffer == nullptr || capacity <= 0) {
        return -1;
    }
    return safe_swprintf(buffer, static_cast<size_t>(capacity), format, args...);
}

// Asks the system for the executable's path and hands it to
// program_folders_init_from.
void program_folders_init();
// The executable folder is the path cut after its last '/' or '\', and
// becomes the working directory; without a path (null) the working directory
// stays and the folder is empty. The dumps folder is the executable folder
// followed by "dumps" ("dumps", relative, without a path); when that does
// not fit it stays empty.
void program_folders_init_from(const char* executable_path);

const char16_t* program_exe_folder();
const char16_t* program_dumps_folder();
