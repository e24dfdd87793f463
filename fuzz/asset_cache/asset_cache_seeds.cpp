// Writes asset cache files with the project's builder: the seed corpus of the
// asset cache fuzz target.
#include <optional>
#include <vector>

#include "content_write/ac_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    constexpr uint64_t fresh = uint64_t{1} << 62;
    ac_write_entry a;
    a.name = "a.vf";
    a.time_stamp = fresh;
    a.data = std::vector<uint8_t>(16, 0xAB);
    a.dependencies = {"tex.peg"};
    ac_write_entry b;
    b.name = "b.vf";
    b.time_stamp = fresh;
    b.dependencies = {"tex.peg", "mesh.ms", "noext"};
    ac_write_entry c;
    c.name = "c.vf";
    c.kind = 0;
    c.time_stamp = fresh;
    c.data = {1, 2, 3};
    bool ok = write_seed(*folder, "empty.ac_pc", ac_write({}));
    ok &= write_seed(*folder, "one.ac_pc", ac_write({a}));
    ok &= write_seed(*folder, "three.ac_pc", ac_write({a, b, c}));
    return ok ? 0 : 1;
}
