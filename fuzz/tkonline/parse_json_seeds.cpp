// Writes the seed corpus of the JSON reader's fuzz target: documents made
// with the library's own writer, one per file, into the folder given.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_seeds.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

using namespace tk::utilities;

namespace {

DJSONValue Nested(uint32_t depth)
{
    DJSONArray elements(1);
    if (depth > 1) {
        elements.PushBack(Nested(depth - 1));
    }
    return DJSONValue(std::move(elements));
}

bool Write(const std::filesystem::path& folder, const char* name, const DJSONValue& value)
{
    const DString text = ToJSON(value, true);
    if (!text.IsValid()) {
        std::fprintf(stderr, "cannot write %s\n", name);
        return false;
    }
    return write_seed(folder, name, text.Data(), text.Length());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = seed_corpus_folder(argc, argv);
    if (!corpus) {
        return 1;
    }
    const std::filesystem::path& folder = *corpus;
    std::unique_ptr<uint8_t[]> arena(new uint8_t[DAllocator::Get().RequiredMemorySize()]);
    if (!DAllocator::Get().InitializeMemory(arena.get())) {
        return 1;
    }
    bool ok = true;
    {
        // A handshake-like reply.
        DJSONObject reply(4);
        reply.SetImpl(DJSONMember(DString("sid"), DJSONValue("a1b2")));
        reply.SetImpl(DJSONMember(DString("turi"), DJSONValue("/t/1")));
        reply.SetImpl(DJSONMember(DString("topic"), DJSONValue("q")));
        DJSONArray whitelist(2);
        whitelist.PushBack(DJSONValue("kill"));
        whitelist.PushBack(DJSONValue("death"));
        reply.SetImpl(DJSONMember(DString("whitelist"), DJSONValue(std::move(whitelist))));
        ok &= Write(folder, "reply.json", DJSONValue(std::move(reply)));

        // Every scalar kind, and text that needs escapes.
        DJSONArray scalars(8);
        scalars.PushBack(DJSONValue(int64_t{-9223372036854775807 - 1}));
        scalars.PushBack(DJSONValue(UINT64_MAX));
        scalars.PushBack(DJSONValue(0.125, 3));
        scalars.PushBack(DJSONValue(-2.5f, 1));
        scalars.PushBack(DJSONValue(true));
        scalars.PushBack(DJSONValue(nullptr));
        scalars.PushBack(DJSONValue("q\"uote\\ \t\n\x01 /"));
        scalars.PushBack(DJSONValue(u"wide \u00e9\u20ac"));
        ok &= Write(folder, "scalars.json", DJSONValue(std::move(scalars)));

        // An event batch: objects in an array.
        DJSONArray events(3);
        for (int i = 0; i < 3; ++i) {
            DJSONObject event(3);
            event.SetImpl(DJSONMember(DString("type"), DJSONValue("kill")));
            event.SetImpl(DJSONMember(DString("t"), DJSONValue(int64_t{1700000000000} + i)));
            DJSONObject datum(2);
            datum.SetImpl(DJSONMember(DString("x"), DJSONValue(1.5 * i, 2)));
            datum.SetImpl(DJSONMember(DString("w"), DJSONValue("pistol")));
            event.SetImpl(DJSONMember(DString("d"), DJSONValue(std::move(datum))));
            events.PushBack(DJSONValue(std::move(event)));
        }
        DJSONObject batch(2);
        batch.SetImpl(DJSONMember(DString("e"), DJSONValue(std::move(events))));
        ok &= Write(folder, "batch.json", DJSONValue(std::move(batch)));

        // As deep as the reader accepts.
        ok &= Write(folder, "deep.json", Nested(kJSONMaxDepth));
        ok &= Write(folder, "empty.json", DJSONValue(DJSONObject(1)));
    }
    DAllocator::Get().ShutdownMemory();
    return ok ? 0 : 1;
}
