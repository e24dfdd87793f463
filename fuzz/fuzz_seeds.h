// The pieces every seed program shares. A seed program writes the seed corpus
// of one fuzz target into the folder named on its command line:
//
//     int main(int argc, char** argv)
//     {
//         const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
//         if (!folder) {
//             return 2;
//         }
//         const std::vector<uint8_t> bytes = ...;
//         bool ok = write_seed(*folder, "one.bin", bytes);
//         ok &= write_seed(*folder, "two.txt", "some text");
//         return ok ? 0 : 1;
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

// The corpus folder named by the only argument, created with its parents if
// missing. Without exactly one argument: prints the usage and gives nothing.
// A folder that cannot be created shows when the first seed is written.
inline std::optional<std::filesystem::path> seed_corpus_folder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return std::nullopt;
    }
    std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// Writes the bytes to the file `name` in the folder, replacing any such file;
// true when all of them were written.
inline bool write_seed(const std::filesystem::path& folder, std::string_view name, const void* bytes, size_t size)
{
    std::ofstream out(folder / name, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

inline bool write_seed(const std::filesystem::path& folder, std::string_view name, std::span<const uint8_t> bytes)
{
    return write_seed(folder, name, bytes.data(), bytes.size());
}

// A text seed, written as it is (no terminating zero, no line end added).
inline bool write_seed(const std::filesystem::path& folder, std::string_view name, std::string_view text)
{
    return write_seed(folder, name, text.data(), text.size());
}

// A text seed by name, for tables of seeds.
struct text_seed {
    const char* name;
    const char* text;
};

// Writes each text seed of the table; true when all of them were written.
inline bool write_text_seeds(const std::filesystem::path& folder, std::span<const text_seed> seeds)
{
    bool ok = true;
    for (const text_seed& seed : seeds) {
        ok &= write_seed(folder, seed.name, std::string_view(seed.text));
    }
    return ok;
}
