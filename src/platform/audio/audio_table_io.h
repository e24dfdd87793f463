// A stream device over a table {file id -> bytes in memory, or a path}: a
// file location resolver and a deferred I/O hook for the tests and the
// self-check (the game installs the audio library's own). Transfers
// complete on the device's own thread, after an optional delay, never
// inside Read. Failures, refusals and stalls can be injected per file and
// per read. In manual mode the delays count on a clock the test moves
// (advance_ms), so offline renders see the same completions on every run.
// A cancelled transfer completes with 1 and its buffer filled with
// k_cancel_marker bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/os/os.h"

class audio_table_io final : public IAkFileLocationResolver, public IAkIOHookDeferred {
public:
    audio_table_io();
    ~audio_table_io();
    audio_table_io(const audio_table_io&) = delete;
    audio_table_io& operator=(const audio_table_io&) = delete;

    void add(AkFileID file, std::vector<uint8_t> bytes);
    // The file is read whole when it is opened.
    void add_path(AkFileID file, std::string path);
    // Every transfer waits this long on the device's thread first.
    void set_delay_ms(uint32_t ms);
    // The file's `nth` read (from 0) is refused by Read, or completes with 2.
    void refuse_read(AkFileID file, uint32_t nth);
    void fail_read(AkFileID file, uint32_t nth);
    // The file's `nth` read completes `ms` later than the delay says.
    void stall_read(AkFileID file, uint32_t nth, uint32_t ms);
    // Manual mode: transfers wait for the test's clock; advance_ms moves it
    // and returns once every transfer then due has been called back. A
    // transfer is due once the clock has passed its issue time plus its
    // delay: never before the next advance.
    void set_manual(bool manual);
    void advance_ms(double ms);
    static constexpr uint8_t k_cancel_marker = 0x5A;

    // What happened, for tests.
    uint32_t reads() const;
    uint32_t completions_on_device_thread() const;
    uint32_t closes_with_transfers_in_flight() const;
    uint32_t open_files() const;
    float last_deadline_ms() const;
    int8_t last_priority() const;
    // Every read's position and size for the file, in order (refused ones too).
    std::vector<std::pair<uint64_t, uint32_t>> read_log(AkFileID file) const;
    uint32_t cancelled() const;
    uint32_t closes() const;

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

private:
    struct entry {
        std::vector<uint8_t> bytes;
        std::string path;
        uint32_t reads = 0;
        std::vector<uint32_t> refuse;
        std::vector<uint32_t> fail;
        std::vector<std::pair<uint32_t, uint32_t>> stall;
        std::vector<std::pair<uint64_t, uint32_t>> log;
    };
    struct open_file {
        AkFileID id;
        std::vector<uint8_t> bytes;
        uint32_t in_flight = 0;
    };
    struct pending {
        open_file* file;
        AkAsyncIOTransferInfo* transfer;
        bool fail;
        bool cancelled;
        double due;  // manual mode: on the test's clock
        uint32_t extra_ms;
    };
    void run();

    mutable os_critical_section mutex_;
    os_event wake_{false, false};  // the device thread: a transfer, the clock, the mode or stop changed
    std::map<AkFileID, entry> table_;
    std::deque<pending> queue_;
    uint32_t delay_ms_ = 0;
    bool manual_ = false;
    double now_ = 0;
    uint32_t delivering_ = 0;
    os_event idle_{false, false};  // advance_ms: a callback returned, or stop
    uint32_t cancelled_ = 0;
    uint32_t closes_ = 0;
    bool stop_ = false;
    uint32_t reads_ = 0;
    uint32_t on_thread_ = 0;
    uint32_t bad_closes_ = 0;
    uint32_t open_ = 0;
    float deadline_ = 0;
    int8_t priority_ = 0;
    std::thread thread_;
};

// The whole start-up over a table device, for tests, tools and the
// self-check: memory with `memory`'s hooks, the stream manager with `io` as
// its deferred device and resolver, the sound engine with `platform`, and
// the listener (object 0, "Main player"). False at the first step that
// fails; audio_table_io_stop ends whatever started.
bool audio_table_io_start(audio_table_io& io, const AkMemSettings& memory, const AkPlatformInitSettings& platform);
// The same on the offline device with memory from the C heap, for the
// benchmarks and fuzz targets; a voice limit of 0 keeps the default.
bool audio_table_io_start_offline(audio_table_io& io, uint32_t voice_limit = 0);
// Stops every sound, forgets the objects and banks and ends the engine, the
// stream manager and memory.
void audio_table_io_stop();
