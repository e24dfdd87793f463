// Writes the seed corpus of the header line reader's fuzz target: header
// sections like those of the replies the online library reads.
#include <cstring>
#include <optional>

#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = seed_corpus_folder(argc, argv);
    if (!corpus) {
        return 1;
    }
    const struct {
        const char* Name;
        const char* Text;
    } seeds[] = {
        {"reply.txt",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 42\r\nX-Spaced:   a b\r\n\r\n"},
        {"redirect.txt", "HTTP/1.1 307 Temporary Redirect\r\nLocation: /t/1\r\nX-Empty:\r\n\r\n"},
        {"odd.txt", "X-Folded: a\r\n b\r\n:v\r\nNoColon\r\nX-Spaces:   \r\n"},
    };
    bool ok = true;
    for (const auto& seed : seeds) {
        ok &= write_seed(*corpus, seed.Name, seed.Text, std::strlen(seed.Text));
    }
    return ok ? 0 : 1;
}
