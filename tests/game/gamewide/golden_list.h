// Golden lists of the call-order tests: one name per line, '#' comments and
// blank lines skipped. A line "[tag] name" is conditional: it counts as
// often as `repeats` says for its tag (0 when the tag is absent).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

inline std::vector<std::string> golden_list_read(const std::string& path, const std::map<std::string, int>& repeats)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        int count = 1;
        if (line[0] == '[') {
            const size_t close = line.find("] ");
            const auto tag = repeats.find(line.substr(1, close - 1));
            count = tag == repeats.end() ? 0 : tag->second;
            line = line.substr(close + 2);
        }
        for (int i = 0; i < count; ++i) {
            names.push_back(line);
        }
    }
    return names;
}

// The folder of a test source, from its __FILE__.
inline std::string golden_list_folder(const char* source_file)
{
    const std::string path = source_file;
    return path.substr(0, path.find_last_of('/'));
}
