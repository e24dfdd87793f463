// Writes archives of each kind the reader knows: the seed corpus of the
// packfile mount fuzz target.
#include <optional>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<uint8_t> text(10, 'a');
    std::vector<uint8_t> runs(5000);
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i] = static_cast<uint8_t>(i / 100);
    }
    const std::vector<packfile_write_entry> entries = {{"a.xtbl", text}, {"b.bin", runs}, {"", {1, 2, 3}}};
    struct variant {
        const char* name;
        uint32_t version;
        bool compressed;
        bool condensed;
        bool byte_offsets = false;
        bool unpadded = false;  // data sizes without the padding between entries
    };
    const variant variants[] = {{"plain5.qpf_pc", 5, false, false},
                                {"plain6.qpf_pc", 6, false, false},
                                {"compressed.qpf_pc", 6, true, false},
                                {"condensed.qpf_pc", 6, false, true},
                                {"condensed_compressed.qpf_pc", 6, true, true},
                                {"offsets_unpadded.qpf_pc", 6, false, false, true, true},
                                {"compressed_unpadded.qpf_pc", 5, true, false, false, true}};
    bool ok = true;
    for (const variant& v : variants) {
        packfile_write_options o;
        o.version = v.version;
        o.compressed = v.compressed;
        o.condensed = v.condensed;
        o.byte_offsets = v.byte_offsets;
        o.unpadded_data_size = v.unpadded;
        std::vector<uint8_t> image;
        std::string error;
        ok &= packfile_write(entries, o, &image, &error) && write_seed(*folder, v.name, image);
    }
    std::vector<uint8_t> empty;
    std::string error;
    ok &= packfile_write({}, {}, &empty, &error) && write_seed(*folder, "empty.qpf_pc", empty);
    return ok ? 0 : 1;
}
