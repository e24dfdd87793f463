// Writes versioned-header files with the project's writer: the seed corpus of
// the versioned-header fuzz target.
#include <optional>
#include <string>
#include <vector>

#include "content_write/vfh_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8};
    bool ok = write_seed(*folder, "no_names.vf", vfh_write({}, data));
    ok &= write_seed(*folder, "two_names.vf", vfh_write({"a.x", "b.y"}, data));
    ok &= write_seed(*folder, "block_15.vf", vfh_write({std::string(13, 'n')}, data));
    ok &= write_seed(*folder, "long_names.vf",
                     vfh_write({std::string(1500, 'l'), "tail.peg"}, std::vector<uint8_t>(3000, 9)));
    return ok ? 0 : 1;
}
