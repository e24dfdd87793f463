// Writes folder records with the local layer's own writer: the seed corpus
// of the record reader's fuzz target.
#include <string>

#include "fuzz_seeds.h"
#include "platform/online/online_sdk_local.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    struct field {
        const char* key;
        const char* value;
    };
    const field account[] = {{"account_id", "0123456789abcdef0123456789abcdef"},
                             {"product_user_id", ""},
                             {"display_name", "a"},
                             {"salt_token_sha256", "00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff"}};
    const field p2p[] = {{"address", "127.0.0.1"}, {"port", "40000"}, {"pid", "1234"}, {"nonce", "0a0b0c0d"}};
    bool ok = true;
    auto write = [&](const char* name, const field* fields, size_t count) {
        online_local_record record;
        for (size_t i = 0; i < count; ++i) {
            ok &= online_local_record_set(&record, fields[i].key, fields[i].value);
        }
        char text[ONLINE_LOCAL_RECORD_MAX];
        const uint32_t size = online_local_record_write(record, text, sizeof(text));
        ok &= size != 0 && write_seed(*folder, name, std::string_view(text, size));
    };
    write("account.txt", account, std::size(account));
    write("p2p.txt", p2p, std::size(p2p));
    return ok ? 0 : 1;
}
