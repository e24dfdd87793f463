// The library's stream manager: the kit's file location resolver (files are
// opened by id through the file lookup table) and its deferred I/O hook.
// Completions always reach the kit on the audio callback thread.
#pragma once

#include <cstdint>

#include "platform/audio/audio.h"

class v_allocator;
struct audiolib_callback_record;

// For now: whole bank files only, read at once (from the memory file table
// when ready, else through the game's file_read), no thread, no cache.
class audiolib_stream_manager : public IAkFileLocationResolver, public IAkIOHookDeferred {
public:
    AKRESULT Open(AkFileID file, AkOpenMode mode, AkFileSystemFlags* flags, bool& sync_open, AkFileDesc& out) override;
    AKRESULT Open(const char16_t* name, AkOpenMode mode, AkFileSystemFlags* flags, bool& sync_open,
                  AkFileDesc& out) override;
    AKRESULT Close(AkFileDesc& file) override;
    uint32_t GetBlockSize(AkFileDesc& file) override;
    void GetDeviceDesc(AkDeviceDesc& out) override;
    uint32_t GetDeviceData() override;
    AKRESULT Read(AkFileDesc& file, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) override;
    AKRESULT Write(AkFileDesc& file, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) override;
    void Cancel(AkFileDesc& file, AkAsyncIOTransferInfo& transfer, bool& cancel_all) override;

    AkDeviceID device = AK_INVALID_DEVICE_ID;
    uint32_t open_files = 0;
    bool installed_resolver = false;
};

audiolib_stream_manager& audiolib_stream_manager_instance();
bool audiolib_stream_manager_init(audiolib_stream_manager* manager, const AkDeviceSettings& settings,
                                  v_allocator* allocator);
AKRESULT audiolib_stream_manager_term(audiolib_stream_manager* manager);
void audiolib_stream_manager_stop();
// A queued completion (callback record type 10), on the callback thread.
void audiolib_stream_transfer_done(const audiolib_callback_record& record);
