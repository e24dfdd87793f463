#include "lib/audio/audiolib_stream_manager.h"

#include <cstring>

#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_callback.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/audio/audiolib_memory_packfile.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/util/containers/index_pool.h"

namespace {

constexpr uint32_t k_requests = 700;

struct stream_request {
    const v_wwise_gameside_file_lookup_data* entry;
    char name[AUDIOLIB_STREAM_NAME_SIZE];
    uint64_t size;
    uint32_t file_id;
    audiolib_soundbank_data* bank;
    void* handle;
};

struct request_pool {
    stream_request requests[k_requests];
    index_pool_node links[k_requests];
    locked_index_pool pool;
    request_pool() { pool.init(requests, links, k_requests); }
};

request_pool& requests()
{
    static request_pool p;
    return p;
}

void complete(AkAsyncIOTransferInfo& transfer, AKRESULT result)
{
    // Never inside Read: the callback thread delivers it.
    audiolib_callback_post_data(AUDIOLIB_CB_TRANSFER_DONE, &transfer, result);
}

}  // namespace

AKRESULT audiolib_stream_manager::Open(AkFileID file, AkOpenMode, AkFileSystemFlags*, bool& sync_open, AkFileDesc& out)
{
    sync_open = false;
    const v_wwise_gameside_file_lookup_data* entry = audiolib_file_lookup_find(file);
    if (entry == nullptr || entry->whole_bank == 0) {
        return AK_Fail;
    }
    audiolib_soundbank_data* bank = audiolib_soundbank_find(entry->bank_id);
    const audiolib_init_settings& settings = audiolib_settings();
    if (bank == nullptr) {
        return AK_Fail;
    }
    request_pool& p = requests();
    const uint16_t index = p.pool.take();
    if (index == INDEX_POOL_NONE) {
        return AK_Fail;
    }
    stream_request& r = p.requests[index];
    r = {};
    r.entry = entry;
    r.size = entry->byte_size;
    r.file_id = file;
    r.bank = bank;
    if (!audiolib_soundbank_file_name(r.name, sizeof(r.name), bank)) {
        p.pool.release(index);
        return AK_Fail;
    }
    if (!audiolib_memory_packfile_ready()) {
        r.handle = settings.file_open != nullptr ? settings.file_open(r.name) : nullptr;
        if (r.handle == nullptr) {
            p.pool.release(index);
            return AK_Fail;
        }
    }
    out.file_size = static_cast<int64_t>(r.size);
    out.sector = 0;
    out.handle = &r;
    out.device = device;
    sync_open = true;
    ++open_files;
    return AK_Success;
}

AKRESULT audiolib_stream_manager::Open(const char16_t*, AkOpenMode, AkFileSystemFlags*, bool& sync_open, AkFileDesc&)
{
    sync_open = false;
    return AK_Fail;
}

AKRESULT audiolib_stream_manager::Close(AkFileDesc& file)
{
    auto* r = static_cast<stream_request*>(file.handle);
    if (r == nullptr) {
        return AK_Success;
    }
    const audiolib_init_settings& settings = audiolib_settings();
    if (r->handle != nullptr && settings.file_close != nullptr) {
        settings.file_close(r->handle);
    }
    request_pool& p = requests();
    p.pool.release(static_cast<uint16_t>(r - p.requests));
    file.handle = nullptr;
    if (open_files > 0) {
        --open_files;
    }
    return AK_Success;
}

uint32_t audiolib_stream_manager::GetBlockSize(AkFileDesc&)
{
    return audiolib_files::k_sector;
}

void audiolib_stream_manager::GetDeviceDesc(AkDeviceDesc&) {}

uint32_t audiolib_stream_manager::GetDeviceData()
{
    return 0;
}

AKRESULT audiolib_stream_manager::Read(AkFileDesc& file, const AkIoHeuristics&, AkAsyncIOTransferInfo& transfer)
{
    auto* r = static_cast<stream_request*>(file.handle);
    if (r == nullptr || transfer.buffer == nullptr || transfer.file_position >= r->size) {
        return AK_Fail;
    }
    uint64_t length = transfer.requested_size;
    if (length > transfer.buffer_size) {
        length = transfer.buffer_size;
    }
    if (transfer.file_position + length > r->size) {
        length = r->size - transfer.file_position;
    }
    bool ok = false;
    if (audiolib_memory_packfile_ready()) {
        ok = audiolib_memory_packfile_read(r->bank, transfer.file_position, length, transfer.buffer);
    } else {
        const audiolib_init_settings& settings = audiolib_settings();
        ok = settings.file_read != nullptr && r->handle != nullptr &&
             settings.file_read(r->handle, transfer.file_position, transfer.buffer, static_cast<uint32_t>(length)) ==
                 static_cast<int64_t>(length);
    }
    complete(transfer, ok ? AK_Success : AK_Fail);
    return AK_Success;
}

AKRESULT audiolib_stream_manager::Write(AkFileDesc&, const AkIoHeuristics&, AkAsyncIOTransferInfo&)
{
    return AK_Fail;
}

void audiolib_stream_manager::Cancel(AkFileDesc&, AkAsyncIOTransferInfo&, bool& cancel_all)
{
    // Reads complete at once: nothing is in flight to cancel.
    cancel_all = false;
}

audiolib_stream_manager& audiolib_stream_manager_instance()
{
    static audiolib_stream_manager manager;
    return manager;
}

bool audiolib_stream_manager_init(audiolib_stream_manager* manager, const AkDeviceSettings& settings, v_allocator*)
{
    if (settings.scheduler_type != AK_SCHEDULER_DEFERRED_LINED_UP) {
        return false;
    }
    manager->installed_resolver = false;
    if (AK::StreamMgr::GetFileLocationResolver() == nullptr) {
        AK::StreamMgr::SetFileLocationResolver(manager);
        manager->installed_resolver = true;
    }
    manager->device = AK::StreamMgr::CreateDevice(settings, manager);
    return manager->device != AK_INVALID_DEVICE_ID;
}

AKRESULT audiolib_stream_manager_term(audiolib_stream_manager* manager)
{
    if (AK::StreamMgr::GetFileLocationResolver() == manager) {
        AK::StreamMgr::SetFileLocationResolver(nullptr);
    }
    manager->installed_resolver = false;
    AKRESULT result = AK_Success;
    if (manager->device != AK_INVALID_DEVICE_ID) {
        result = AK::StreamMgr::DestroyDevice(manager->device);
        manager->device = AK_INVALID_DEVICE_ID;
    }
    return result;
}

void audiolib_stream_manager_stop() {}

void audiolib_stream_transfer_done(const audiolib_callback_record& record)
{
    auto* transfer = reinterpret_cast<AkAsyncIOTransferInfo*>(static_cast<uintptr_t>(record.value));
    if (transfer != nullptr && transfer->callback != nullptr) {
        transfer->callback(transfer, static_cast<AKRESULT>(record.payload.integer));
    }
}
