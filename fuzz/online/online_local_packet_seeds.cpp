// Writes local-layer packets with the layer's own writer: the seed corpus
// of the packet reader's fuzz target.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/online/online_sdk_local.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const std::vector<uint8_t> payload(ONLINE_LOCAL_PAYLOAD_MAX, 0x3C);
    struct seed {
        const char* name;
        online_local_packet_kind kind;
        const char* sender;
        const char* socket;
        uint32_t payload_size;
    };
    const seed seeds[] = {
        {"data_small.bin", ONLINE_LOCAL_DATA, "0123456789abcdef0123456789abcdef", "CHAT", 16},
        {"data_largest.bin", ONLINE_LOCAL_DATA, "0123456789abcdef0123456789abcdef", "CHAT", ONLINE_LOCAL_PAYLOAD_MAX},
        {"close.bin", ONLINE_LOCAL_CLOSE, "fedcba9876543210fedcba9876543210", "CHAT", 0},
    };
    bool ok = true;
    for (const seed& s : seeds) {
        online_local_packet packet;
        packet.kind = s.kind;
        std::strncpy(packet.sender, s.sender, sizeof(packet.sender) - 1);
        std::strncpy(packet.socket_name, s.socket, sizeof(packet.socket_name) - 1);
        packet.payload = payload.data();
        packet.payload_size = s.payload_size;
        uint8_t buffer[ONLINE_LOCAL_PACKET_MAX];
        const uint32_t size = online_local_packet_write(packet, buffer, sizeof(buffer));
        ok &= size != 0 && write_seed(*folder, s.name, std::vector<uint8_t>(buffer, buffer + size));
    }
    return ok ? 0 : 1;
}
