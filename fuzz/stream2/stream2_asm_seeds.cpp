// Seeds of the definition reader: files written by the project's writer with
// the game's own type and allocator names.
#include <optional>
#include <string>
#include <vector>

#include "content_write/stream2_write.h"
#include "fuzz_seeds.h"

namespace {

stream2_write_prim prim(const char* name, const char* type, const char* allocator, uint64_t cpu, uint64_t gpu,
                        uint8_t flags, uint8_t group)
{
    stream2_write_prim p;
    p.name = name;
    p.prim_type = type;
    p.allocator = allocator;
    p.cpu_size = cpu;
    p.gpu_size = gpu;
    p.flags = flags;
    p.group = group;
    p.cpu_data.assign(cpu, 0x11);
    p.gpu_data.assign(gpu, 0x22);
    return p;
}

bool write(const std::filesystem::path& folder, const char* name, const std::vector<stream2_write_container>& c,
           uint16_t version = 11)
{
    stream2_write_output out;
    std::string error;
    return stream2_write_asm(c, &out, &error, version) && write_seed(folder, name, out.asm_bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    stream2_write_container loose;
    loose.name = "veh_loose";
    loose.type = "Vehicle";
    loose.user_data = {1, 2, 3, 4};
    loose.prims = {prim("car.ccar_pc", "Vehicles", "Vehicle slots", 100, 256, 0x04, 255),
                   prim("car.cvtf_pc", "Vehicle cvtf", "", 64, 0, 0x40, 255)};
    stream2_write_container packed = loose;
    packed.name = "veh_packed";
    packed.packed = true;
    packed.prims[0].cpu_size = 90;  // differs from the stored size: an override
    stream2_write_container zone;
    zone.name = "zone_1";
    zone.type = "Zone";
    zone.owner = "zones.asm_pc";
    zone.prims = {prim("zone_1.czn_pc", "Zone (fast)", "", 1000, 4000, 0x04, 0),
                  prim("zone_1_hdr", "Zone header (fast)", "zone header cache", 128, 0, 0, 1)};
    stream2_write_container reference;
    reference.name = "refs";
    reference.type = "Items";
    reference.reference_only = true;
    reference.prims = {prim("car.cvtf_pc", "Vehicle cvtf", "", 64, 0, 0, 255)};
    stream2_write_container unknown = loose;
    unknown.name = "unknown";
    unknown.prims[0].prim_type = "No Such Prim";

    bool ok = write(*folder, "loose.asm_pc", {loose});
    ok &= write(*folder, "packed.asm_pc", {packed});
    ok &= write(*folder, "all.asm_pc", {loose, packed, zone, reference});
    ok &= write(*folder, "version10.asm_pc", {loose, zone}, 10);
    ok &= write(*folder, "unknown.asm_pc", {unknown});
    return ok ? 0 : 1;
}
