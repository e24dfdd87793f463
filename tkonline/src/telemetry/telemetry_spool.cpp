#include "tkonline/telemetry/telemetry_spool.h"

#include <cstdio>
#include <cstring>

#include "platform/os/os.h"
#include "tkonline/json/djsontext.h"

namespace tk::telemetry {

using utilities::DJSONValue;
using utilities::DString;

namespace {

constexpr char kPrefix[] = "batch-";
constexpr char kSuffix[] = ".json";
constexpr uint32_t kPrefixLength = sizeof kPrefix - 1;
constexpr uint32_t kSuffixLength = sizeof kSuffix - 1;

}  // namespace

bool IsSpoolBatchText(const char* text, uint32_t length)
{
    if (text == nullptr || length == 0) {
        return false;
    }
    // The reader wants a terminated text and an embedded zero would cut it.
    if (std::memchr(text, 0, length) != nullptr) {
        return false;
    }
    DString copy(text, length);
    if (!copy.IsValid() || copy.Length() != length) {
        return false;
    }
    const DJSONValue batch = utilities::ParseJSON(copy.Data(), true);
    if (!batch.IsObject()) {
        return false;
    }
    const DJSONValue* const session = batch.Member("s");
    const DJSONValue* const events = batch.Member("e");
    return session != nullptr && session->IsObject() && events != nullptr && events->IsArray();
}

void SpoolFileName(uint64_t id, char (&out)[32])
{
    std::snprintf(out, sizeof out, "%s%016llx%s", kPrefix, static_cast<unsigned long long>(id), kSuffix);
}

bool ParseSpoolFileName(const char* name, uint64_t& id)
{
    if (name == nullptr || std::strlen(name) != kPrefixLength + 16 + kSuffixLength ||
        std::strncmp(name, kPrefix, kPrefixLength) != 0 || std::strcmp(name + kPrefixLength + 16, kSuffix) != 0) {
        return false;
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const char c = name[kPrefixLength + i];
        uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint64_t>(c - 'a' + 10);
        } else {
            return false;
        }
        value = value << 4 | digit;
    }
    id = value;
    return value != 0;
}

bool TelemetrySpool::Open(const char* folder, const SpoolLimits& limits, uint32_t max_batch_size)
{
    Close();
    m_limits = limits;
    m_max_batch = max_batch_size;
    if (folder == nullptr || folder[0] != '/' || std::strlen(folder) >= sizeof m_folder - 40) {
        return false;
    }
    std::snprintf(m_folder, sizeof m_folder, "%s", folder);
    if (!os_make_private_folder(m_folder)) {
        return false;
    }
    m_open = true;
    (void)os_folder_list(m_folder, &TelemetrySpool::Visit, this);
    return true;
}

void TelemetrySpool::Close()
{
    m_open = false;
    m_count = 0;
    m_bytes = 0;
}

void TelemetrySpool::DeleteAll()
{
    m_count = 0;
    m_bytes = 0;
    DeleteFolder(m_folder);
}

void TelemetrySpool::DeleteFolder(const char* folder)
{
    if (folder == nullptr || folder[0] != '/') {
        return;
    }
    // Only the spool's own names (and temporary files of its writes) go: the
    // folder is the user's to point elsewhere.
    (void)os_folder_list(
        folder,
        [](void* context, const char* name) {
            if (std::strncmp(name, kPrefix, kPrefixLength) == 0) {
                char path[1100];
                std::snprintf(path, sizeof path, "%s/%s", static_cast<const char*>(context), name);
                (void)os_file_remove(path);
            }
            return true;
        },
        const_cast<char*>(folder));
}

void TelemetrySpool::CountDropped(uint64_t count)
{
    m_dropped += count;
}

bool TelemetrySpool::Visit(void* context, const char* name)
{
    return static_cast<TelemetrySpool*>(context)->Load(name);
}

// One name of the folder at opening: a batch goes into the index by its id;
// any other entry, or a file that fails the tests, is deleted.
bool TelemetrySpool::Load(const char* name)
{
    char path[1100];
    std::snprintf(path, sizeof path, "%s/%s", m_folder, name);
    uint64_t id = 0;
    const int64_t size = ParseSpoolFileName(name, id) ? os_file_owned_size(path) : -1;
    if (size <= 0 || static_cast<uint64_t>(size) > m_max_batch) {
        (void)os_file_remove(path);
        return true;
    }
    if (Find(id) >= 0) {
        return true;
    }
    if (m_count == kMaxEntries) {
        // Full: the oldest of the held ones and the new one compete.
        if (id < m_entries[0].Id) {
            (void)os_file_remove(path);
            ++m_dropped;
            return true;
        }
        Remove(0, true);
    }
    uint32_t at = m_count;
    while (at > 0 && m_entries[at - 1].Id > id) {
        m_entries[at] = m_entries[at - 1];
        --at;
    }
    m_entries[at] = Entry{id, static_cast<uint64_t>(size), 0, false};
    ++m_count;
    m_bytes += static_cast<uint64_t>(size);
    if (id >= m_next_id) {
        m_next_id = id + 1;
    }
    return true;
}

void TelemetrySpool::PathOf(uint64_t id, char* out, uint32_t size) const
{
    char name[32];
    SpoolFileName(id, name);
    std::snprintf(out, size, "%s/%s", m_folder, name);
}

int32_t TelemetrySpool::Find(uint64_t id) const
{
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].Id == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void TelemetrySpool::Remove(int32_t index, bool dropped)
{
    char path[1100];
    PathOf(m_entries[index].Id, path, sizeof path);
    (void)os_file_remove(path);
    m_bytes -= m_entries[index].Size;
    for (uint32_t i = static_cast<uint32_t>(index) + 1; i < m_count; ++i) {
        m_entries[i - 1] = m_entries[i];
    }
    --m_count;
    if (dropped) {
        ++m_dropped;
    }
}

uint64_t TelemetrySpool::Add(const char* text, uint32_t length, bool count_drop)
{
    const uint64_t drop = count_drop ? 1 : 0;
    if (!m_open || text == nullptr || length == 0 || length > m_max_batch || length > m_limits.MaxBytes ||
        m_limits.MaxFiles == 0) {
        m_dropped += drop;
        return 0;
    }
    // Room first: the oldest batches give way to the new one.
    while (m_count > 0 &&
           (m_count >= m_limits.MaxFiles || m_count >= kMaxEntries || m_bytes + length > m_limits.MaxBytes)) {
        Remove(0, true);
    }
    const uint64_t id = m_next_id++;
    char path[1100];
    PathOf(id, path, sizeof path);
    char temporary[1200];
    if (!os_file_write_temporary(path, text, length, temporary, sizeof temporary)) {
        m_dropped += drop;
        return 0;
    }
    if (!os_file_rename(temporary, path)) {
        (void)os_file_remove(temporary);
        m_dropped += drop;
        return 0;
    }
    m_entries[m_count++] = Entry{id, length, 0, false};
    m_bytes += length;
    return id;
}

uint64_t TelemetrySpool::TakeOldest(DString& text)
{
    for (uint32_t i = 0; i < m_count;) {
        Entry& entry = m_entries[i];
        if (entry.Posting) {
            ++i;
            continue;
        }
        char path[1100];
        PathOf(entry.Id, path, sizeof path);
        DString read;
        bool good = false;
        if (read.Reserve(static_cast<uint32_t>(entry.Size) + 1).IsSuccess()) {
            const int64_t got = os_file_read_owned(path, read.Data(), entry.Size);
            if (got > 0 && IsSpoolBatchText(read.Data(), static_cast<uint32_t>(got))) {
                read.SetLengthWithinRoom(static_cast<uint32_t>(got));
                good = true;
            }
        } else {
            return 0;  // no room for the text now: try again at the next turn
        }
        if (!good) {
            // Changed, replaced or damaged since it was written: never posted.
            Remove(static_cast<int32_t>(i), true);
            continue;
        }
        entry.Posting = true;
        text = std::move(read);
        return entry.Id;
    }
    return 0;
}

void TelemetrySpool::Delivered(uint64_t id)
{
    const int32_t index = Find(id);
    if (index >= 0) {
        Remove(index, false);
    }
}

void TelemetrySpool::Failed(uint64_t id)
{
    const int32_t index = Find(id);
    if (index < 0) {
        return;
    }
    Entry& entry = m_entries[index];
    entry.Posting = false;
    if (++entry.FailedPosts >= m_limits.MaxFailedPosts) {
        Remove(index, true);
    }
}

void TelemetrySpool::MarkPosting(uint64_t id)
{
    const int32_t index = Find(id);
    if (index >= 0) {
        m_entries[index].Posting = true;
    }
}

void TelemetrySpool::Release(uint64_t id)
{
    const int32_t index = Find(id);
    if (index >= 0) {
        m_entries[index].Posting = false;
    }
}

bool TelemetrySpool::Contains(uint64_t id) const
{
    return Find(id) >= 0;
}

SpoolCounts TelemetrySpool::Counts() const
{
    return SpoolCounts{m_count, m_bytes, m_dropped};
}

}  // namespace tk::telemetry
