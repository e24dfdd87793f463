// Writes the seed corpus of the header line reader's fuzz target: header
// sections like those of the replies the online library reads.
#include <optional>

#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = seed_corpus_folder(argc, argv);
    if (!corpus) {
        return 1;
    }
    const text_seed seeds[] = {
        {"reply.txt",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 42\r\nX-Spaced:   a b\r\n\r\n"},
        {"redirect.txt", "HTTP/1.1 307 Temporary Redirect\r\nLocation: /t/1\r\nX-Empty:\r\n\r\n"},
        {"odd.txt", "X-Folded: a\r\n b\r\n:v\r\nNoColon\r\nX-Spaces:   \r\n"},
    };
    return write_text_seeds(*corpus, seeds) ? 0 : 1;
}
