#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tkonline/ovra/dplatform.h"
#include "tkonline/ovra/dsha256.h"
#include "tkonline_fixture.h"

using namespace tk::ovra;
using tk::utilities::DAllocator;
using tk::utilities::DMemoryHandle;
using tk::utilities::DString;

namespace {

std::string PlatformDStringText(const DString& s)
{
    return s.IsValid() ? std::string(s.Data(), s.Length()) : std::string("<invalid>");
}

std::string Hex(const std::string& bytes)
{
    uint8_t digest[32];
    SHA256(bytes.data(), bytes.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

class tk_platform : public tk_arena {
protected:
    void SetUp() override
    {
        tk_arena::SetUp();
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("tk_platform_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        ShutdownPlatform(GetPlatformSettings());
    }
    void TearDown() override
    {
        ShutdownPlatform(GetPlatformSettings());
        std::filesystem::remove_all(m_dir);
        tk_arena::TearDown();
    }
    std::filesystem::path m_dir;
};

}  // namespace

TEST(tk_sha256, StandardVectors)
{
    const struct {
        std::string Input;
        const char* Digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // Lengths around the padding boundary of one block.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Hex(row.Input), row.Digest) << row.Input.size();
    }
}

TEST_F(tk_platform, Sha256HexOfStrings)
{
    EXPECT_EQ(PlatformDStringText(SHA256Hex(DString("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(PlatformDStringText(SHA256Hex(DString(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_FALSE(SHA256Hex(DString()).IsValid());
}

TEST_F(tk_platform, SettingsAndCreation)
{
    PlatformSettings& settings = GetPlatformSettings();
    EXPECT_EQ(&settings, &GetPlatformSettings());
    EXPECT_EQ(CreatePlatform(settings), nullptr);
    EXPECT_TRUE(InitializePlatform(settings, 1));
    EXPECT_TRUE(InitializePlatform(settings, 2));
    EXPECT_EQ(settings.Kind, 1);
    const PlatformPtr platform = CreatePlatform(settings);
    ASSERT_NE(platform, nullptr);
    EXPECT_STREQ(platform->GetName(), "Generic");
    EXPECT_TRUE(DAllocator::Get().Owns(DMemoryHandle(platform.get())));
    ShutdownPlatform(settings);
    EXPECT_EQ(settings.Initialized, 0);
    EXPECT_EQ(settings.Kind, 0);

    const PlatformDescription description = GetPlatformDescription();
    EXPECT_STREQ(description.Name, "Windows");
    EXPECT_STREQ(description.Version, "");
    EXPECT_STREQ(description.Family, "Windows");
    const AppIdentity identity("app", "label");
    EXPECT_STREQ(identity.Name, "app");
    EXPECT_STREQ(identity.BuildLabel, "label");
}

TEST_F(tk_platform, UserIdsAreSharedAndReleased)
{
    InitializePlatform(GetPlatformSettings(), 1);
    const uint32_t before = FreeBlocks();
    {
        const PlatformPtr platform = CreatePlatform(GetPlatformSettings());
        ASSERT_EQ(platform->SetUserID(""), 0);
        UserIDRef first;
        ASSERT_EQ(platform->GetUserID(first), 0);
        ASSERT_FALSE(first.IsEmpty());
        EXPECT_TRUE(first.Get()->IsValid());
        EXPECT_TRUE(first.Get()->Provided);
        const DString text = first.Get()->GetText();
        EXPECT_TRUE(text.IsValid());
        EXPECT_EQ(text.Length(), 0u);
        EXPECT_EQ(first.Count(), 2);  // the platform's and this one

        UserIDRef second;
        AssignUserID(second, first);
        EXPECT_EQ(first.Count(), 3);
        ReleaseUserID(second);
        EXPECT_TRUE(second.IsEmpty());
        EXPECT_EQ(first.Count(), 2);

        // Replacing the platform's user leaves the old id alive for `first`.
        ASSERT_EQ(platform->SetUserID("next"), 0);
        EXPECT_EQ(first.Count(), 1);
        EXPECT_EQ(PlatformDStringText(first.Get()->GetText()), "");
        UserIDRef current;
        ASSERT_EQ(platform->GetUserID(current), 0);
        EXPECT_EQ(PlatformDStringText(current.Get()->GetText()), "next");
    }
    EXPECT_EQ(FreeBlocks(), before);
}

// Without memory a new id cannot be made: that is a failure, not the old id
// reported as set.
TEST_F(tk_platform, SetUserIDWithoutMemoryFails)
{
    InitializePlatform(GetPlatformSettings(), 1);
    const PlatformPtr platform = CreatePlatform(GetPlatformSettings());
    ASSERT_EQ(platform->SetUserID("old"), 0);
    std::vector<DMemoryHandle> taken;
    for (;;) {
        DMemoryHandle block;
        DAllocator::Get().Allocate(block, 0);
        if (!block.IsValid()) {
            break;
        }
        taken.push_back(std::move(block));
    }
    EXPECT_EQ(platform->SetUserID("new"), -1000);
    for (DMemoryHandle& block : taken) {
        DAllocator::Get().Free(block);
    }
    UserIDRef current;
    ASSERT_EQ(platform->GetUserID(current), 0);
    EXPECT_EQ(PlatformDStringText(current.Get()->GetText()), "old");
}

TEST_F(tk_platform, InstallIdIsPrivateStableAndNotTheUserName)
{
    const std::string dir = m_dir.string();
    const std::string first = PlatformDStringText(MakeAccountUserID(dir.c_str()));
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(PlatformDStringText(MakeAccountUserID(dir.c_str())), first);

    const std::filesystem::path file = m_dir / "skyline" / "online_install_id";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream in(file);
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_EQ(Hex(stored), first);

    // Nothing of the account names goes into the id.
    const AccountNames names = GetAccountNames();
    for (const DString* name : {&names.UserName, &names.HostName}) {
        if (name->IsValid()) {
            EXPECT_NE(Hex(std::string(name->Data(), name->Length())), first);
        }
    }
    if (const char* user = std::getenv("USER")) {
        EXPECT_EQ(PlatformDStringText(names.UserName), user);
    }

    // Another install gets another id; a damaged file is replaced.
    const std::string other = (m_dir / "other").string();
    EXPECT_NE(PlatformDStringText(MakeAccountUserID(other.c_str())), first);
    std::ofstream(file) << "not an id";
    const std::string repaired = PlatformDStringText(MakeAccountUserID(dir.c_str()));
    EXPECT_EQ(repaired.size(), 64u);
    EXPECT_NE(repaired, first);
    EXPECT_EQ(PlatformDStringText(MakeAccountUserID(dir.c_str())), repaired);
    EXPECT_FALSE(MakeAccountUserID("").IsValid());
}

TEST_F(tk_platform, CurrentUserComesFromTheConfigFolder)
{
    const char* const saved = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    InitializePlatform(GetPlatformSettings(), 1);
    {
        const PlatformPtr platform = CreatePlatform(GetPlatformSettings());
        UserIDRef user;
        ASSERT_EQ(platform->GetUserID(user), 0);
        EXPECT_FALSE(user.Get()->Provided);
        EXPECT_EQ(PlatformDStringText(user.Get()->GetText()), PlatformDStringText(MakeAccountUserID(m_dir.c_str())));
    }
    if (saved) {
        setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}
