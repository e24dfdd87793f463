// The table stream device.
#include "platform/audio/audio_table_io.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t k_block_size = 2048;
}

audio_table_io::audio_table_io() : thread_([this] { run(); }) {}

audio_table_io::~audio_table_io()
{
    {
        const os_critical_section_scope lock(mutex_);
        stop_ = true;
    }
    wake_.set();
    idle_.set();
    thread_.join();
}

void audio_table_io::add(AkFileID file, std::vector<uint8_t> bytes)
{
    const os_critical_section_scope lock(mutex_);
    table_[file] = entry{};
    table_[file].bytes = std::move(bytes);
}

void audio_table_io::add_path(AkFileID file, std::string path)
{
    const os_critical_section_scope lock(mutex_);
    table_[file] = entry{};
    table_[file].path = std::move(path);
}

void audio_table_io::set_delay_ms(uint32_t ms)
{
    const os_critical_section_scope lock(mutex_);
    delay_ms_ = ms;
}

void audio_table_io::refuse_read(AkFileID file, uint32_t nth)
{
    const os_critical_section_scope lock(mutex_);
    table_[file].refuse.push_back(nth);
}

void audio_table_io::fail_read(AkFileID file, uint32_t nth)
{
    const os_critical_section_scope lock(mutex_);
    table_[file].fail.push_back(nth);
}

void audio_table_io::stall_read(AkFileID file, uint32_t nth, uint32_t ms)
{
    const os_critical_section_scope lock(mutex_);
    table_[file].stall.emplace_back(nth, ms);
}

void audio_table_io::set_manual(bool manual)
{
    {
        const os_critical_section_scope lock(mutex_);
        manual_ = manual;
    }
    wake_.set();
}

void audio_table_io::advance_ms(double ms)
{
    const os_critical_section_scope lock(mutex_);
    now_ += ms;
    wake_.set();
    // Done when nothing due is left and no callback is running.
    os_wait_until(mutex_, idle_, [&] {
        const bool due = !queue_.empty() && queue_.front().due < now_;
        return stop_ || (!due && delivering_ == 0);
    });
}

std::vector<std::pair<uint64_t, uint32_t>> audio_table_io::read_log(AkFileID file) const
{
    const os_critical_section_scope lock(mutex_);
    const auto it = table_.find(file);
    return it == table_.end() ? std::vector<std::pair<uint64_t, uint32_t>>{} : it->second.log;
}

uint32_t audio_table_io::cancelled() const
{
    const os_critical_section_scope lock(mutex_);
    return cancelled_;
}

uint32_t audio_table_io::closes() const
{
    const os_critical_section_scope lock(mutex_);
    return closes_;
}

uint32_t audio_table_io::reads() const
{
    const os_critical_section_scope lock(mutex_);
    return reads_;
}

uint32_t audio_table_io::completions_on_device_thread() const
{
    const os_critical_section_scope lock(mutex_);
    return on_thread_;
}

uint32_t audio_table_io::closes_with_transfers_in_flight() const
{
    const os_critical_section_scope lock(mutex_);
    return bad_closes_;
}

uint32_t audio_table_io::open_files() const
{
    const os_critical_section_scope lock(mutex_);
    return open_;
}

float audio_table_io::last_deadline_ms() const
{
    const os_critical_section_scope lock(mutex_);
    return deadline_;
}

int8_t audio_table_io::last_priority() const
{
    const os_critical_section_scope lock(mutex_);
    return priority_;
}

AKRESULT audio_table_io::Open(AkFileID file, AkOpenMode, AkFileSystemFlags*, bool& sync_open, AkFileDesc& out)
{
    std::vector<uint8_t> bytes;
    {
        const os_critical_section_scope lock(mutex_);
        const auto it = table_.find(file);
        if (it == table_.end()) {
            return AK_Fail;
        }
        if (it->second.path.empty()) {
            bytes = it->second.bytes;
        } else {
            std::FILE* f = std::fopen(it->second.path.c_str(), "rb");
            if (f == nullptr) {
                return AK_Fail;
            }
            uint8_t chunk[65536];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
                bytes.insert(bytes.end(), chunk, chunk + n);
            }
            std::fclose(f);
        }
        it->second.reads = 0;
        ++open_;
    }
    auto* handle = new open_file{file, std::move(bytes)};
    out = AkFileDesc{};
    out.file_size = static_cast<int64_t>(handle->bytes.size());
    out.handle = handle;
    out.device = 0;
    sync_open = true;
    return AK_Success;
}

AKRESULT audio_table_io::Open(const char16_t*, AkOpenMode, AkFileSystemFlags*, bool& sync_open, AkFileDesc&)
{
    sync_open = true;
    return AK_Fail;
}

AKRESULT audio_table_io::Close(AkFileDesc& file)
{
    auto* f = static_cast<open_file*>(file.handle);
    if (f == nullptr) {
        return AK_Fail;
    }
    {
        const os_critical_section_scope lock(mutex_);
        if (f->in_flight > 0) {
            // Reported, and the handle kept: a completion still to come must
            // not write into freed memory.
            ++bad_closes_;
            return AK_Fail;
        }
        --open_;
        ++closes_;
    }
    delete f;
    file.handle = nullptr;
    return AK_Success;
}

uint32_t audio_table_io::GetBlockSize(AkFileDesc&)
{
    return k_block_size;
}

void audio_table_io::GetDeviceDesc(AkDeviceDesc& out)
{
    out = AkDeviceDesc{};
}

uint32_t audio_table_io::GetDeviceData()
{
    return 0;
}

AKRESULT audio_table_io::Read(AkFileDesc& file, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer)
{
    auto* f = static_cast<open_file*>(file.handle);
    if (f == nullptr) {
        return AK_Fail;
    }
    {
        const os_critical_section_scope lock(mutex_);
        entry& e = table_[f->id];
        const uint32_t nth = e.reads++;
        ++reads_;
        e.log.emplace_back(transfer.file_position, transfer.requested_size);
        deadline_ = heuristics.deadline_ms;
        priority_ = heuristics.priority;
        if (std::find(e.refuse.begin(), e.refuse.end(), nth) != e.refuse.end() ||
            transfer.file_position >= f->bytes.size()) {
            return AK_Fail;
        }
        const bool fail = std::find(e.fail.begin(), e.fail.end(), nth) != e.fail.end();
        uint32_t extra = 0;
        for (const auto& [n, ms] : e.stall) {
            extra += n == nth ? ms : 0;
        }
        ++f->in_flight;
        queue_.push_back(pending{f, &transfer, fail, false, now_ + delay_ms_ + extra, extra});
    }
    wake_.set();
    return AK_Success;
}

AKRESULT audio_table_io::Write(AkFileDesc&, const AkIoHeuristics&, AkAsyncIOTransferInfo&)
{
    return AK_Fail;
}

void audio_table_io::Cancel(AkFileDesc&, AkAsyncIOTransferInfo& transfer, bool& cancel_all)
{
    cancel_all = false;
    const os_critical_section_scope lock(mutex_);
    for (pending& p : queue_) {
        if (p.transfer == &transfer && !p.cancelled) {
            p.cancelled = true;
            p.due = now_;  // comes back at the next step of the clock
            ++cancelled_;
        }
    }
}

void audio_table_io::run()
{
    while (true) {
        pending p{};
        uint32_t delay = 0;
        {
            const os_critical_section_scope lock(mutex_);
            os_wait_until(mutex_, wake_,
                          [&] { return stop_ || (!queue_.empty() && (!manual_ || queue_.front().due < now_)); });
            if (queue_.empty()) {
                return;
            }
            if (stop_ && manual_ && queue_.front().due >= now_) {
                queue_.front().due = now_ - 1;  // ending: deliver what is left
            }
            delay = manual_ || queue_.front().cancelled ? 0 : delay_ms_ + queue_.front().extra_ms;
            ++delivering_;
        }
        if (delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        AKRESULT result = AK_Success;
        {
            const os_critical_section_scope lock(mutex_);
            p = queue_.front();
            queue_.pop_front();
            AkAsyncIOTransferInfo& t = *p.transfer;
            if (p.cancelled) {
                // A cancelled buffer holds no data: a marker shows if it is mixed.
                std::memset(t.buffer, k_cancel_marker, t.requested_size);
            } else if (p.fail) {
                result = AK_Fail;
            } else {
                const size_t at = static_cast<size_t>(t.file_position);
                const size_t n = std::min<size_t>(t.requested_size, p.file->bytes.size() - at);
                std::memcpy(t.buffer, p.file->bytes.data() + at, n);
            }
            ++on_thread_;
            // The layer may Close once the callback runs: count the
            // transfer done before calling back.
            --p.file->in_flight;
        }
        p.transfer->callback(p.transfer, result);
        {
            const os_critical_section_scope lock(mutex_);
            --delivering_;
        }
        idle_.set();
    }
}

bool audio_table_io_start(audio_table_io& io, const AkMemSettings& memory, const AkPlatformInitSettings& platform)
{
    AkStreamMgrSettings stream;
    AK::StreamMgr::GetDefaultSettings(stream);
    AkDeviceSettings device;
    AK::StreamMgr::GetDefaultDeviceSettings(device);
    AkInitSettings init;
    AK::SoundEngine::GetDefaultInitSettings(init);
    if (AK::MemoryMgr::Init(&memory) != AK_Success || AK::StreamMgr::Create(stream) != AK_Success ||
        AK::StreamMgr::CreateDevice(device, &io) == AK_INVALID_DEVICE_ID) {
        return false;
    }
    AK::StreamMgr::SetFileLocationResolver(&io);
    const AkGameObjectID listener = 0;
    return AK::SoundEngine::Init(&init, &platform) == AK_Success &&
           AK::SoundEngine::RegisterGameObj(listener, "Main player") == AK_Success &&
           AK::SoundEngine::SetDefaultListeners(&listener, 1) == AK_Success;
}

bool audio_table_io_start_offline(audio_table_io& io, uint32_t voice_limit)
{
    AkMemSettings memory;
    memory.allocate = [](size_t size) { return std::malloc(size); };
    memory.free = [](void* p) { std::free(p); };
    AkPlatformInitSettings platform;
    AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.device = audio_device_kind::offline;
    if (voice_limit != 0) {
        platform.voice_limit = voice_limit;
    }
    return audio_table_io_start(io, memory, platform);
}

void audio_table_io_stop()
{
    if (AK::SoundEngine::IsInitialized()) {
        AK::SoundEngine::StopAll();
        AK::SoundEngine::UnregisterAllGameObj();
        AK::SoundEngine::ClearBanks();
        AK::SoundEngine::Term();
    }
    AK::StreamMgr::DestroyDevice(0);
    AK::StreamMgr::Destroy();
    AK::MemoryMgr::Term();
}
