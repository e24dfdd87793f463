#include "tkonline/ovra/dplatform.h"

#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/ovra/dsha256.h"
#include "tkonline/text/dformat.h"

namespace tk::ovra {

using utilities::DAllocator;
using utilities::DMemoryHandle;

// ---- settings ----

namespace {
struct SettingsHolder {
    PlatformSettings Settings;
    ~SettingsHolder() { ShutdownPlatform(Settings); }
};
}  // namespace

PlatformSettings& GetPlatformSettings()
{
    static SettingsHolder holder;
    return holder.Settings;
}

bool InitializePlatform(PlatformSettings& settings, uint8_t kind)
{
    if (settings.Initialized == 0) {
        settings.Initialized = 1;
        settings.Kind = kind;
    }
    return true;
}

void ShutdownPlatform(PlatformSettings& settings)
{
    if (settings.Initialized != 0) {
        settings.Initialized = 0;
        settings.Kind = 0;
    }
}

// ---- user id references ----

UserIDRef::~UserIDRef()
{
    ReleaseUserID(*this);
}

void ReleaseUserID(UserIDRef& reference)
{
    UserIDRef::Block* const block = reference.m_block;
    reference.m_block = nullptr;
    if (block == nullptr) {
        return;
    }
    if (block->Count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        DMemoryHandle handle(block);
        DAllocator::Get().Free(handle);
    }
}

void AssignUserID(UserIDRef& target, const UserIDRef& source)
{
    if (source.m_block == nullptr || target.m_block == source.m_block) {
        return;
    }
    source.m_block->Count.fetch_add(1, std::memory_order_relaxed);
    ReleaseUserID(target);
    target.m_block = source.m_block;
}

UserIDRef MakeUserIDRef(DString&& text)
{
    UserIDRef reference;
    DMemoryHandle handle;
    DAllocator::Get().Allocate(handle, sizeof(UserIDRef::Block));
    if (!handle.IsValid()) {
        return reference;
    }
    auto* const block = new (handle.Get()) UserIDRef::Block();
    block->Id = GenericPlatformUserID(std::move(text));
    if (!block->Id.IsValid()) {
        block->~Block();
        DAllocator::Get().Free(handle);
        return reference;
    }
    block->Count.store(1, std::memory_order_relaxed);
    reference.m_block = block;
    return reference;
}

// ---- platforms ----

OnlinePlatform::OnlinePlatform(const char* name)
{
    const size_t length = std::strlen(name);
    if (length <= kMaxNameLength) {
        std::memcpy(m_name_buffer, name, length + 1);
        m_name.AdoptView(m_name_buffer, static_cast<uint32_t>(length));
    }
}

OnlinePlatform::~OnlinePlatform()
{
    m_name.ForgetView();
}

DResult GenericPlatform::GetUserID(UserIDRef& out)
{
    if (m_current.IsEmpty()) {
        UserIDRef made = MakeUserIDRef(MakeAccountUserID());
        AssignUserID(m_current, made);
    }
    if (m_current.IsEmpty()) {
        return DResult(core::kOutOfMemory);
    }
    ReleaseUserID(out);
    AssignUserID(out, m_current);
    return DResult(0);
}

DResult GenericPlatform::SetUserID(const char* text)
{
    DString copy(text);
    UserIDRef made = MakeUserIDRef(std::move(copy));
    if (made.IsEmpty() && text != nullptr) {
        // The new id could not be made (no memory): the caller must not be
        // told that its id is in place while the old one still is.
        return DResult(core::kOutOfMemory);
    }
    AssignUserID(m_current, made);
    if (m_current.IsEmpty()) {
        return DResult(core::kOutOfMemory);
    }
    m_current.Get()->Provided = true;
    return DResult(0);
}

void PlatformDeleter::operator()(OnlinePlatform* platform) const
{
    if (platform == nullptr) {
        return;
    }
    platform->~OnlinePlatform();
    DMemoryHandle handle(platform);
    DAllocator::Get().Free(handle);
}

PlatformPtr CreatePlatform(const PlatformSettings& settings)
{
    if (settings.Initialized == 0) {
        return PlatformPtr();
    }
    DMemoryHandle handle;
    DAllocator::Get().Allocate(handle, sizeof(GenericPlatform));
    if (!handle.IsValid()) {
        return PlatformPtr();
    }
    return PlatformPtr(new (handle.Get()) GenericPlatform());
}

// ---- names and ids ----

namespace {

// One system text query: ask for the size, size the string, read into it.
DString QueryName(int64_t (*query)(char*, size_t))
{
    const int64_t size = query(nullptr, 0);
    if (size < 0 || size >= UINT32_MAX) {
        return DString();
    }
    DString name;
    if (utilities::ResizeText(name, static_cast<uint32_t>(size)).IsFailure()) {
        return DString();
    }
    const int64_t got = query(name.Data(), name.Capacity());
    if (got < 0 || got > static_cast<int64_t>(name.Capacity()) - 1) {
        return DString();
    }
    name.SetLengthWithinRoom(static_cast<uint32_t>(got));
    return name;
}

constexpr uint32_t kInstallIdLength = 32;  // 128 bits as hex

bool IsInstallId(const char* text, int64_t length)
{
    if (length != kInstallIdLength && !(length == kInstallIdLength + 1 && text[kInstallIdLength] == '\n')) {
        return false;
    }
    for (uint32_t i = 0; i < kInstallIdLength; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Reads the install id at `path` into `id` (33 bytes); false when missing or
// malformed.
bool ReadInstallId(const char* path, char (&id)[kInstallIdLength + 1], bool& file_exists)
{
    char buffer[kInstallIdLength + 2];
    const int64_t got = os_file_read_small(path, buffer, sizeof buffer);
    file_exists = got >= 0;
    if (!IsInstallId(buffer, got)) {
        return false;
    }
    std::memcpy(id, buffer, kInstallIdLength);
    id[kInstallIdLength] = '\0';
    return true;
}

}  // namespace

AccountNames GetAccountNames()
{
    AccountNames names;
    names.UserName = QueryName(&os_user_name);
    names.HostName = QueryName(&os_host_name);
    names.Domain = QueryName(&os_domain_name);
    return names;
}

DString MakeAccountUserID(const char* config_dir)
{
    if (config_dir == nullptr || config_dir[0] == '\0') {
        return DString();
    }
    const DString path = utilities::FormatString("%s/skyline/online_install_id", config_dir);
    if (!path.IsValid()) {
        return DString();
    }
    char id[kInstallIdLength + 1];
    bool file_exists = false;
    if (!ReadInstallId(path.Data(), id, file_exists)) {
        uint8_t random[kInstallIdLength / 2];
        if (!os_random_bytes(random, sizeof random)) {
            return DString();
        }
        static const char kDigits[] = "0123456789abcdef";
        for (uint32_t i = 0; i < sizeof random; ++i) {
            id[2 * i] = kDigits[random[i] >> 4];
            id[2 * i + 1] = kDigits[random[i] & 0xF];
        }
        id[kInstallIdLength] = '\0';
        // A malformed file is replaced; a missing one is created unless
        // another process got there first, whose id then holds.
        const int32_t written = os_file_write_private(path.Data(), id, kInstallIdLength, file_exists);
        if (written < 0) {
            return DString();
        }
        if (written == 0 && !ReadInstallId(path.Data(), id, file_exists)) {
            return DString();
        }
    }
    return SHA256Hex(DString(id, kInstallIdLength));
}

DString MakeAccountUserID()
{
    const DString dir = QueryName(&os_user_config_dir);
    return dir.IsValid() ? MakeAccountUserID(dir.Data()) : DString();
}

PlatformDescription GetPlatformDescription()
{
    return PlatformDescription{"Windows", "", "Windows"};
}

}  // namespace tk::ovra
