// The soundbank table: every bank the game may load, its state lists and
// the "Soundbank Process" task that loads and unloads banks in the kit; the
// file lookup table through which the stream manager finds the files the kit
// opens by id.
#pragma once

#include <cstdint>

constexpr uint32_t AUDIOLIB_MAX_SOUNDBANKS = 594;
constexpr uint32_t AUDIOLIB_BANK_NAME_SIZE = 64;
constexpr uint32_t AUDIOLIB_STREAM_NAME_SIZE = 65;
constexpr const char* AUDIOLIB_BANK_TABLE = "audio_banks.xtbl";

// State flags.
constexpr uint16_t AUDIOLIB_BANK_UNLOADED = 0x0001;
constexpr uint16_t AUDIOLIB_BANK_UNLOAD_REQUESTED = 0x0002;
constexpr uint16_t AUDIOLIB_BANK_LOAD_REQUESTED = 0x0004;
constexpr uint16_t AUDIOLIB_BANK_LOADED = 0x0008;
constexpr uint16_t AUDIOLIB_BANK_RESIDENT = 0x8000;
// Bank flags.
constexpr uint8_t AUDIOLIB_BANK_INIT = 0x01;
constexpr uint8_t AUDIOLIB_BANK_LOAD_ERROR = 0x02;
constexpr uint8_t AUDIOLIB_BANK_CACHEABLE = 0x04;
constexpr uint8_t AUDIOLIB_BANK_RAM = 0x08;
constexpr uint8_t AUDIOLIB_BANK_VOICE = 0x10;
constexpr uint8_t AUDIOLIB_BANK_LOCALIZED = 0x20;
constexpr uint8_t AUDIOLIB_BANK_MEDIA_AVAILABLE = 0x40;
constexpr uint8_t AUDIOLIB_BANK_UNLOAD_IN_PROGRESS = 0x80;

struct audiolib_soundbank_data {
    char name[AUDIOLIB_BANK_NAME_SIZE];
    uint32_t id;
    uint8_t has_media;
    uint32_t media_size;
    int32_t pool_id;
    uint16_t state_flags;
    uint16_t lookup_count;
    uint16_t open_count;
    int8_t dlc;
    uint8_t bank_flags;
};

struct v_wwise_gameside_file_lookup_data {
    uint32_t bank_id;
    uint32_t byte_size;
    uint32_t block_sector;
    uint32_t side_sectors;
    uint8_t whole_bank;
};

bool audiolib_soundbank_init();
// Shutdown: forgets the table so that a later start-up reads it again.
void audiolib_soundbank_term();
bool audiolib_soundbank_initialised();
int32_t audio_banks_load(int8_t dlc);
int32_t audio_banks_load_lookups(int8_t dlc);
audiolib_soundbank_data* audiolib_soundbank_add(const char* name, uint32_t id, bool has_media, bool localized_check);
audiolib_soundbank_data* audiolib_soundbank_find(uint32_t id);
audiolib_soundbank_data* audiolib_soundbank_find_by_name(const char* name);
bool audiolib_soundbank_exists(const char* name);
audiolib_soundbank_data* audiolib_soundbank_get(uint32_t id);
int32_t audiolib_soundbank_request_load(uint32_t id, int32_t pool_id);
int32_t audiolib_soundbank_request_unload(uint32_t id);
bool audiolib_soundbank_is_loaded(uint32_t id);
bool audiolib_soundbank_is_unloaded(uint32_t id);
bool audiolib_soundbank_is_cacheable(uint32_t id);
bool audiolib_soundbank_is_unloading(uint32_t id);
uint16_t audiolib_soundbank_open_count(uint32_t id);
void audiolib_soundbank_set_media_available(uint32_t id, bool available);
void audiolib_soundbank_set_unloading(uint32_t id, bool unloading);
bool audiolib_soundbank_is_voice(uint32_t id);
bool audiolib_soundbank_is_loadable(uint32_t id, bool exclude_cacheable);
// The state list (0-5) of a bank; -1 when unregistered.
int32_t audiolib_soundbank_list_of(uint32_t id);
uint32_t audiolib_soundbank_count();
bool audiolib_soundbank_init_loaded();

// Names: false (and "") when the name does not fit `size` or the bank is
// localized while no language is chosen.
bool audiolib_soundbank_file_name(char* out, uint32_t size, const audiolib_soundbank_data* bank);
bool audiolib_soundbank_media_name(char* out, uint32_t size, const audiolib_soundbank_data* bank);
bool audiolib_soundbank_media_name_by_id(char* out, uint32_t size, uint32_t id);
bool audiolib_soundbank_media_base_name(char* out, uint32_t size, const audiolib_soundbank_data* bank);
bool audiolib_make_file_name(char* out, uint32_t size, const char* base, const char* extension);

bool audiolib_soundbank_load_dlc(int8_t dlc);
bool audiolib_soundbank_remove_dlc();
void audiolib_soundbank_preload_ram_media();
uint8_t audiolib_soundbank_process(void* user, uint32_t now_ms, uint32_t elapsed_ms);
void audiolib_soundbank_on_result(uint32_t type, uint32_t id);

// The file lookup table.
void audiolib_file_lookup_reset();
const v_wwise_gameside_file_lookup_data* audiolib_file_lookup_find(uint32_t file_id);
uint32_t audiolib_file_lookup_count();
uint32_t audiolib_file_lookup_capacity();
// Reads the lookup entries of a media file's bytes into the table (the
// loader and the fuzz target): the entries kept.
uint32_t audiolib_media_lookups_insert(uint32_t bank_id, const uint8_t* entries, uint32_t count, uint64_t media_size);
// The lookup count of a media header of `size` bytes; false (-4) when short
// or above 65,535.
bool audiolib_media_header_count(const uint8_t* header, uint32_t size, uint32_t* count);
