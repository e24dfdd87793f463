// The save folder and the files in it (save slots and the player profile):
// <user data folder>/skyline/<name>, private to the user. A file is read
// only when it holds exactly the bytes asked for, and written through a
// temporary file that is flushed to the disk and renamed over the old one,
// so that a crash or a killed writer never leaves a short file.
//
// Names are plain file names: one with '/', '\', "..", or nothing in it is
// refused. Any thread may read and write files; the folder is made on the
// main thread at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* SAVE_FOLDER_NAME = "skyline";
// Room for a save file's path.
inline constexpr size_t SAVE_PATH_SIZE = 1024;

// The save folder's path; false when the user's data folder is unknown or
// the path does not fit.
bool save_folder_path(char* out, size_t size);
// The path of a save file; false for a refused name or a path that does not
// fit.
bool savegame_file_path(char* out, size_t size, const char* name);
// Creates the save folder (mode 0700) when it is missing.
void save_folder_init();

// True only when the file exists and holds exactly n bytes, all read.
bool savegame_read_file(const char* name, void* buffer, uint32_t n);
// Replaces the file with the n bytes (mode 0600): true once they are on the
// disk under the name.
bool savegame_write_file(const char* name, const void* buffer, uint32_t n);
// Renames a save file within the folder, replacing a file of the new name;
// false when it fails (a missing file included).
bool savegame_rename_file(const char* name, const char* new_name);
bool savegame_file_exists(const char* name);

// Test hook: runs in savegame_write_file once the temporary file is on the
// disk and before the rename; false abandons the write as a crash there
// would (the temporary file is removed, the old file stays). Null: none.
using savegame_write_hook = bool (*)(const char* temporary_path);
void savegame_set_write_hook(savegame_write_hook hook);

// The end of a save-game write: a profile save that waited for it starts.
void savegame_save_finished();
