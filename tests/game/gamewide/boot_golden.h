// The golden lists of the boot's sequences in boot_sequences/ beside this
// file: one name a line; '#' starts a comment line and "= v" (a progress
// value) lines are kept only when asked for.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> boot_golden(const char* file, bool with_progress = false)
{
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/boot_sequences/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#' && (with_progress || line[0] != '=')) {
            names.push_back(line);
        }
    }
    return names;
}
