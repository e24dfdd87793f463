#include "game/gamewide/program_folders.h"

#include <cstring>

#include "platform/os/os.h"

namespace {

char16_t g_exe_folder[PROGRAM_FOLDER_CAPACITY];
char16_t g_dumps_folder[PROGRAM_FOLDER_CAPACITY];

}  // namespace

void program_folders_init()
{
    char path[PROGRAM_FOLDER_CAPACITY];
    const int64_t length = os_executable_path(path, sizeof(path));
    program_folders_init_from(length > 0 && length < PROGRAM_FOLDER_CAPACITY ? path : nullptr);
}

void program_folders_init_from(const char* executable_path)
{
    g_exe_folder[0] = 0;
    g_dumps_folder[0] = 0;
    if (executable_path != nullptr) {
        const char* const slash = std::strrchr(executable_path, '/');
        const char* const backslash = std::strrchr(executable_path, '\\');
        const char* const cut = slash > backslash ? slash : backslash;
        const size_t length = cut != nullptr ? static_cast<size_t>(cut - executable_path) + 1 : 0;
        if (length > 0 && length < PROGRAM_FOLDER_CAPACITY) {
            for (size_t i = 0; i < length; ++i) {
                g_exe_folder[i] = static_cast<unsigned char>(executable_path[i]);
            }
            g_exe_folder[length] = 0;
            char folder[PROGRAM_FOLDER_CAPACITY];
            std::memcpy(folder, executable_path, length);
            folder[length] = '\0';
            os_set_working_directory(folder);
        }
    }
    if (wstring_printf(g_dumps_folder, PROGRAM_FOLDER_CAPACITY, u"%sdumps", g_exe_folder) < 0) {
        g_dumps_folder[0] = 0;
    }
}

const char16_t* program_exe_folder()
{
    return g_exe_folder;
}

const char16_t* program_dumps_folder()
{
    return g_dumps_folder;
}
