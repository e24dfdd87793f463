// Writes datagrams as the connection layer assembles them: the seed corpus
// of the intake fuzz target.
#include <string>

#include "fuzz_seeds.h"
#include "multi/multi_intake_setup.h"

namespace {

void queue(multi_connection* c, uint8_t type, uint32_t value, const char* text)
{
    multi_packet p;
    if (!multi_packet_begin(&p, type)) {
        return;
    }
    bitstream_write_bytes(&p.stream, &value, 4);
    multi_write_string(&p, text);
    multi_write_wstring(&p, u"wide");
    multi_packet_send(&p, c);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    multi_fuzz::world& w = multi_fuzz::setup();
    multi_connection* const c = w.peer;

    queue(c, multi_fuzz::TYPE_RELIABLE, 1, "hello");
    queue(c, multi_fuzz::TYPE_ORDERED, 2, "ordered");
    queue(c, multi_fuzz::TYPE_ORDERED, 3, "next");
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    for (uint16_t id = 0; id < 5; ++id) {
        multi_connection_note_block(c, id);
    }
    multi_connection_note_datagram(c, 1);
    multi_connection_send_ack_reply(c, 50);
    multi_connection_send_acks(c);
    queue(c, multi_fuzz::TYPE_RELIABLE, 4, "");
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);

    bool ok = true;
    uint32_t n = 0;
    for (const std::vector<uint8_t>& d : multi_fuzz::captured()) {
        for (const uint8_t sender : {0, 1}) {
            std::vector<uint8_t> seed{sender};
            seed.insert(seed.end(), d.begin(), d.end());
            ok &= write_seed(*folder, "datagram_" + std::to_string(n++) + ".bin", seed);
        }
    }
    const std::vector<uint8_t> empty_datagram = {0, 0x00, 0x01, 0xFF, 0xFF};
    ok &= write_seed(*folder, "empty.bin", empty_datagram);
    return ok && n != 0 ? 0 : 1;
}
