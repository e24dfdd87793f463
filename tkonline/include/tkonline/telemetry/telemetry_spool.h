// The telemetry spool: batches that have not been delivered, kept on disk
// (folder 0700, files 0600, "batch-<16 hex digits>.json") within fixed
// bounds. In memory only the index and, while one is posted, one batch text.
// Files read back are untrusted: anything but a regular file of this user,
// named as above, within the size bound and holding a batch object is
// deleted unread.
#pragma once

#include <cstdint>

#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::telemetry {

struct SpoolLimits {
    uint32_t MaxFiles = 64;
    uint64_t MaxBytes = 16ull * 1024 * 1024;
    uint32_t MaxFailedPosts = 8;
};

struct SpoolCounts {
    uint32_t Files = 0;
    uint64_t Bytes = 0;
    uint64_t Dropped = 0;
};

// True when the bytes are a batch: a JSON object with an "s" object and an
// "e" array, read strictly.
bool IsSpoolBatchText(const char* text, uint32_t length);
// The file name of a batch: "batch-" + 16 hex digits + ".json".
void SpoolFileName(uint64_t id, char (&out)[32]);
// The id a spool file name carries; false for any other name.
bool ParseSpoolFileName(const char* name, uint64_t& id);

class TelemetrySpool {
public:
    static constexpr uint32_t kMaxEntries = 64;

    // Reads the folder's index (creating the folder); false when it has no
    // usable folder, in which case every batch handed over is dropped.
    bool Open(const char* folder, const SpoolLimits& limits, uint32_t max_batch_size);
    // Forgets the index; the files stay.
    void Close();
    // Deletes every batch file and the index.
    void DeleteAll();
    // Deletes every batch file of a folder (the spool need not be open).
    static void DeleteFolder(const char* folder);

    // Writes a batch; its id, or 0 when it could not be written (counted as
    // dropped when `count_drop`: the batch is lost).
    uint64_t Add(const char* text, uint32_t length, bool count_drop);
    // Batches lost elsewhere, counted with the spool's own.
    void CountDropped(uint64_t count);
    // The oldest batch not being posted; 0 when none. Its text is read and
    // checked: a bad file is deleted and the next one tried.
    uint64_t TakeOldest(utilities::DString& text);
    // The post of a batch ended: delivered (or judged by the service) deletes
    // it; a failed post keeps it, counting the failure, until the bound of
    // failed posts drops it.
    void Delivered(uint64_t id);
    void Failed(uint64_t id);
    // The batch is being posted (a batch just written ahead of its post).
    void MarkPosting(uint64_t id);
    // A post that never left: the batch waits for the next turn.
    void Release(uint64_t id);
    bool Contains(uint64_t id) const;
    SpoolCounts Counts() const;

private:
    struct Entry {
        uint64_t Id = 0;
        uint64_t Size = 0;
        uint32_t FailedPosts = 0;
        bool Posting = false;
    };
    int32_t Find(uint64_t id) const;
    void Remove(int32_t index, bool dropped);
    void PathOf(uint64_t id, char* out, uint32_t size) const;
    bool Load(const char* name);
    static bool Visit(void* context, const char* name);

    char m_folder[1024] = {};
    bool m_open = false;
    SpoolLimits m_limits;
    uint32_t m_max_batch = 0;
    Entry m_entries[kMaxEntries];  // oldest first
    uint32_t m_count = 0;
    uint64_t m_bytes = 0;
    uint64_t m_dropped = 0;
    uint64_t m_next_id = 1;
};

}  // namespace tk::telemetry
