#include "tkonline/telemetry/telemetry_spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "telemetry_fixture.h"

using namespace telemetry_test;
using tk::telemetry::SpoolLimits;
using tk::telemetry::TelemetrySpool;

namespace {

const std::string kBatch = R"({"s":{"sec":0},"e":[{"type":"tst","t":1,"d":{}}]})";

size_t FilesIn(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST_F(telemetry, SpoolBoundsDropTheOldest)
{
    TelemetrySpool spool;
    ASSERT_TRUE(spool.Open(m_spool.c_str(), SpoolLimits{}, 65536));
    uint64_t first = 0;
    for (int i = 0; i < 65; ++i) {
        const uint64_t id = spool.Add(kBatch.data(), static_cast<uint32_t>(kBatch.size()), true);
        ASSERT_NE(id, 0u);
        first = first == 0 ? id : first;
    }
    EXPECT_EQ(spool.Counts().Files, 64u);
    EXPECT_EQ(spool.Counts().Dropped, 1u);
    EXPECT_FALSE(spool.Contains(first));
    EXPECT_EQ(FilesIn(m_spool), 64u);
    EXPECT_EQ(std::filesystem::status(m_spool).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The byte bound.
    TelemetrySpool small;
    SpoolLimits limits;
    limits.MaxBytes = kBatch.size() * 3;
    ASSERT_TRUE(small.Open((m_dir / "small").c_str(), limits, 65536));
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(small.Add(kBatch.data(), static_cast<uint32_t>(kBatch.size()), true), 0u);
    }
    EXPECT_EQ(small.Counts().Files, 3u);
    EXPECT_EQ(small.Counts().Dropped, 1u);

    // Eight failed posts drop a batch.
    std::string text;
    const uint64_t id = small.Add(kBatch.data(), static_cast<uint32_t>(kBatch.size()), true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(small.Contains(id));
        small.Failed(id);
    }
    EXPECT_FALSE(small.Contains(id));
    EXPECT_EQ(small.Counts().Dropped, 3u);
}

TEST_F(telemetry, SpoolThatCannotBeWrittenDropsAndCounts)
{
    // A file where the folder should be: nothing can be made there.
    std::ofstream(m_dir / "blocked") << "x";
    TelemetrySpool spool;
    EXPECT_FALSE(spool.Open((m_dir / "blocked" / "spool").c_str(), SpoolLimits{}, 65536));
    EXPECT_EQ(spool.Add(kBatch.data(), static_cast<uint32_t>(kBatch.size()), true), 0u);
    EXPECT_EQ(spool.Counts().Dropped, 1u);

    // The client goes on without it.
    tk::telemetry::SetTelemetrySpoolFolder((m_dir / "blocked" / "spool").c_str());
    tk::telemetry::TelemetryClient* const client = StartRunning(std::vector<loopback::Reply>(4, Status(503)));
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->FailedBatches() == 1; }));
    EXPECT_EQ(client->SpoolState().Dropped, 1u);
    EXPECT_EQ(client->State(), tk::telemetry::TelemetryState::Running);
}

TEST_F(telemetry, MalformedSpoolFilesAreDeletedUnread)
{
    std::filesystem::create_directories(m_spool);
    const std::string good = m_spool + "/batch-0000000000000009.json";
    std::ofstream(good) << kBatch;
    const struct {
        const char* Name;
        std::string Text;
    } files[] = {
        {"batch-0000000000000001.json", kBatch.substr(0, kBatch.size() / 2)},  // truncated
        {"batch-0000000000000002.json", std::string(70000, ' ')},              // above the size bound
        {"batch-0000000000000003.json", "[1,2]"},                              // an array
        {"batch-0000000000000004.json", R"({"s":[],"e":[]})"},                 // "s" not an object
        {"notes.txt", kBatch},                                                 // a wrong name
        {"batch-00000000000000zz.json", kBatch},
    };
    for (const auto& file : files) {
        std::ofstream(m_spool + "/" + file.Name) << file.Text;
    }
    std::filesystem::create_symlink(good, m_spool + "/batch-0000000000000005.json");
    const std::string foreign = m_spool + "/batch-0000000000000006.json";
    std::ofstream(foreign) << kBatch;
    if (chown(foreign.c_str(), 65534, 65534) != 0) {
        std::filesystem::remove(foreign);  // not possible here: that row is left out
    }

    TelemetrySpool spool;
    ASSERT_TRUE(spool.Open(m_spool.c_str(), SpoolLimits{}, 65536));
    tk::utilities::DString text;
    const uint64_t id = spool.TakeOldest(text);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(std::string(text.Data(), text.Length()), kBatch);
    EXPECT_EQ(spool.TakeOldest(text), 0u);
    EXPECT_EQ(FilesIn(m_spool), 1u) << "only the good batch is left";
    EXPECT_TRUE(std::filesystem::exists(good));
}

TEST(spool_text, BatchShape)
{
    static std::unique_ptr<uint8_t[]> arena;
    if (!tk::utilities::DAllocator::Get().IsMemoryInitialized()) {
        arena = std::make_unique_for_overwrite<uint8_t[]>(tk::utilities::DAllocator::Get().RequiredMemorySize());
        ASSERT_TRUE(tk::utilities::DAllocator::Get().InitializeMemory(arena.get()));
    }
    const struct {
        std::string Text;
        bool Batch;
    } rows[] = {
        {kBatch, true},
        {R"({"s":{},"e":[]})", true},
        {R"({"s":{},"e":[]} x)", false},
        {R"({"e":[]})", false},
        {R"({"s":{},"e":{}})", false},
        {std::string("{\"s\":{},\0\"e\":[]}", 17), false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tk::telemetry::IsSpoolBatchText(row.Text.data(), static_cast<uint32_t>(row.Text.size())), row.Batch)
            << row.Text;
    }
    uint64_t id = 0;
    char name[32];
    tk::telemetry::SpoolFileName(0x1234, name);
    EXPECT_STREQ(name, "batch-0000000000001234.json");
    EXPECT_TRUE(tk::telemetry::ParseSpoolFileName(name, id));
    EXPECT_EQ(id, 0x1234u);
    EXPECT_FALSE(tk::telemetry::ParseSpoolFileName("batch-0000000000001234.json.tmp1", id));
    EXPECT_FALSE(tk::telemetry::ParseSpoolFileName("batch-000000000000123A.json", id));
}

}  // namespace
