#include "game/gamesave/savegame_files.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "game/gamewide/player_profile.h"
#include "platform/file/file.h"
#include "platform/os/os.h"

namespace {

// Read by the profile's save thread, set by tests on the main thread.
std::atomic<savegame_write_hook> g_write_hook{nullptr};

bool name_allowed(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
           std::strchr(name, '\\') == nullptr && std::strstr(name, "..") == nullptr;
}

}  // namespace

bool save_folder_path(char* out, size_t size)
{
    char data[SAVE_PATH_SIZE];
    const int64_t length = os_user_data_dir(data, sizeof data);
    if (length < 0 || static_cast<size_t>(length) >= sizeof data) {
        return false;
    }
    const int written = std::snprintf(out, size, "%s/%s", data, SAVE_FOLDER_NAME);
    return written > 0 && static_cast<size_t>(written) < size;
}

bool savegame_file_path(char* out, size_t size, const char* name)
{
    char folder[SAVE_PATH_SIZE];
    if (!name_allowed(name) || !save_folder_path(folder, sizeof folder)) {
        return false;
    }
    const int written = std::snprintf(out, size, "%s/%s", folder, name);
    return written > 0 && static_cast<size_t>(written) < size;
}

void save_folder_init()
{
    char folder[SAVE_PATH_SIZE];
    if (save_folder_path(folder, sizeof folder)) {
        os_make_private_folder(folder);
    }
}

bool savegame_read_file(const char* name, void* buffer, uint32_t n)
{
    char path[SAVE_PATH_SIZE];
    if (!savegame_file_path(path, sizeof path, name)) {
        return false;
    }
    const int32_t fd = sys_file_open(path, SYS_FILE_READ);
    if (fd < 0) {
        return false;
    }
    uint64_t size = 0;
    // A longer file fails like a short one: neither is this record.
    const bool ok = sys_file_size(fd, &size) && size == n && sys_file_read_at(fd, buffer, n, 0) == int64_t{n};
    sys_file_close(fd);
    return ok;
}

bool savegame_write_file(const char* name, const void* buffer, uint32_t n)
{
    char path[SAVE_PATH_SIZE];
    char temporary[SAVE_PATH_SIZE + 64];
    if (!savegame_file_path(path, sizeof path, name) ||
        !os_file_write_temporary(path, buffer, n, temporary, sizeof temporary)) {
        return false;
    }
    const savegame_write_hook hook = g_write_hook.load();
    if ((hook != nullptr && !hook(temporary)) || !os_file_rename(temporary, path)) {
        os_file_remove(temporary);
        return false;
    }
    return true;
}

bool savegame_rename_file(const char* name, const char* new_name)
{
    char from[SAVE_PATH_SIZE];
    char to[SAVE_PATH_SIZE];
    return savegame_file_path(from, sizeof from, name) && savegame_file_path(to, sizeof to, new_name) &&
           os_file_rename(from, to);
}

bool savegame_file_exists(const char* name)
{
    char path[SAVE_PATH_SIZE];
    sys_file_info info{};
    return savegame_file_path(path, sizeof path, name) && sys_file_stat(path, &info) && !info.is_directory;
}

void savegame_set_write_hook(savegame_write_hook hook)
{
    g_write_hook.store(hook);
}

void savegame_save_finished()
{
    profile_save_if_requested();
}
