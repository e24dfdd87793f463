// Writes media files, voice data, the audio info file and the bank table;
// reads media files back with every bound checked.
#include "audiobank/audiobank_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "lib/audio/audiolib_file_formats.h"
#include "lib/jolib/util/memory/bytes.h"

using namespace audiolib_files;

namespace {

void append_u16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void append_u32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void pad(std::vector<uint8_t>& b, size_t align)
{
    b.resize((b.size() + align - 1) / align * align, 0);
}

std::string xml_text(const std::string& s)
{
    std::string o;
    for (const char c : s) {
        if (c == '&') {
            o += "&amp;";
        } else if (c == '<') {
            o += "&lt;";
        } else if (c == '>') {
            o += "&gt;";
        } else {
            o += c;
        }
    }
    return o;
}

}  // namespace

std::vector<uint8_t> audiobank_write_media_file(std::vector<audiobank_media_file_entry> entries)
{
    std::sort(
        entries.begin(), entries.end(),
        [](const audiobank_media_file_entry& a, const audiobank_media_file_entry& b) { return a.file_id < b.file_id; });
    std::vector<uint8_t> o;
    append_u32(o, k_media_file_magic);
    append_u16(o, k_media_file_version);
    o.resize(k_media_file_count_offset, 0);
    append_u32(o, static_cast<uint32_t>(entries.size()));
    append_u32(o, 0);
    const size_t table = o.size();
    o.resize(table + entries.size() * k_lookup_entry_size, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        pad(o, k_sector);
        const auto block = static_cast<uint32_t>(o.size());
        o.insert(o.end(), entries[i].side.begin(), entries[i].side.end());
        pad(o, k_sector);
        const auto side = static_cast<uint32_t>(o.size() - block);
        o.insert(o.end(), entries[i].blob.begin(), entries[i].blob.end());
        uint8_t* e = &o[table + i * k_lookup_entry_size];
        put_le32(e + k_lookup_file_id, entries[i].file_id);
        put_le32(e + k_lookup_block_offset, block);
        put_le32(e + k_lookup_side_size, side);
        put_le32(e + k_lookup_data_size, static_cast<uint32_t>(entries[i].blob.size()));
    }
    // The library reads a 48-byte head whatever N is.
    if (o.size() < k_media_file_min_size) {
        o.resize(k_media_file_min_size, 0);
    }
    return o;
}

bool audiobank_read_media_file(const uint8_t* bytes, size_t size, std::vector<audiobank_media_file_view>& out,
                               std::string& error)
{
    char why[160];
    const auto refuse = [&](const char* text) {
        error = text;
        return false;
    };
    out.clear();
    if (bytes == nullptr || size < k_media_file_min_size) {
        return refuse("a media file has at least 48 bytes");
    }
    const uint32_t n = get_le32(bytes + k_media_file_count_offset);
    if (n > k_media_file_max_entries || k_media_file_entries_offset + uint64_t{n} * k_lookup_entry_size > size) {
        std::snprintf(why, sizeof why, "%u lookup entries do not fit the file of %zu bytes", n, size);
        return refuse(why);
    }
    std::set<uint32_t> ids;
    const uint64_t table_end = k_media_file_entries_offset + uint64_t{n} * k_lookup_entry_size;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = bytes + k_media_file_entries_offset + i * k_lookup_entry_size;
        audiobank_media_file_view v;
        v.file_id = get_le32(e + k_lookup_file_id);
        v.block_offset = get_le32(e + k_lookup_block_offset);
        v.side_size = get_le32(e + k_lookup_side_size);
        v.data_size = get_le32(e + k_lookup_data_size);
        if (v.block_offset % k_sector != 0 || v.side_size % k_sector != 0 || v.side_size > k_max_side_block ||
            v.block_offset < table_end || uint64_t{v.block_offset} + v.side_size + v.data_size > size) {
            std::snprintf(why, sizeof why,
                          "entry %u (file %08X): block at %u with %u side and %u data bytes is unaligned or outside "
                          "the file",
                          i, v.file_id, v.block_offset, v.side_size, v.data_size);
            return refuse(why);
        }
        if (!ids.insert(v.file_id).second) {
            std::snprintf(why, sizeof why, "file %08X appears twice", v.file_id);
            return refuse(why);
        }
        out.push_back(v);
    }
    return true;
}

std::vector<uint16_t> audiobank_lip_sync(const audiobank_pcm& pcm)
{
    const uint32_t channels = pcm.channels == 2 ? 2 : 1;
    const size_t frames = pcm.samples.size() / channels;
    const size_t per = std::max<size_t>(1, size_t{pcm.rate} * k_lip_sync_frame_ms / 1000);
    // One-pole splits: below ~500 Hz, above ~2 kHz, the rest between.
    const double lo_k = 1.0 - std::exp(-2.0 * 3.14159265358979 * 500.0 / pcm.rate);
    const double hi_k = 1.0 - std::exp(-2.0 * 3.14159265358979 * 2000.0 / pcm.rate);
    double lo_state = 0;
    double hi_state = 0;
    std::vector<uint16_t> lip_words{k_lip_sync_word0, 0};
    uint32_t count = 0;
    size_t quiet_header = 0;  // index of the open quiet frame's header word, 0 none
    for (size_t start = 0; start < frames; start += per) {
        const size_t end = std::min(frames, start + per);
        double e_all = 0;
        double e_lo = 0;
        double e_mid = 0;
        double e_hi = 0;
        for (size_t i = start; i < end; ++i) {
            double x = 0;
            for (uint32_t ch = 0; ch < channels; ++ch) {
                x += pcm.samples[i * channels + ch] / 32768.0;
            }
            x /= channels;
            lo_state += lo_k * (x - lo_state);
            hi_state += hi_k * (x - hi_state);
            const double lo = lo_state;
            const double hi = x - hi_state;
            const double mid = x - lo - hi;
            e_all += x * x;
            e_lo += lo * lo;
            e_mid += mid * mid;
            e_hi += hi * hi;
        }
        const double rms = std::sqrt(e_all / static_cast<double>(end - start));
        if (rms < 0.01) {
            if (quiet_header != 0 && (lip_words[quiet_header] & 0xFF) < 255) {
                ++lip_words[quiet_header];
                continue;
            }
            quiet_header = lip_words.size();
            lip_words.push_back(1);
            ++count;
            continue;
        }
        quiet_header = 0;
        const double total = e_lo + e_mid + e_hi > 0 ? e_lo + e_mid + e_hi : 1;
        const double level = std::min(1.0, rms * 4);
        // Low energy opens the jaw, the middle rounds, the top hisses.
        const struct {
            double e;
            uint16_t viseme;
        } bands[] = {{e_lo, 1}, {e_mid, 5}, {e_hi, 9}};
        std::vector<uint16_t> visemes;
        for (const auto& b : bands) {
            const auto w = static_cast<uint32_t>(std::lround(k_viseme_max_weight * level * b.e / total));
            if (w > 0) {
                visemes.push_back(static_cast<uint16_t>((b.viseme << 12) | std::min(w, k_viseme_max_weight)));
            }
        }
        lip_words.push_back(static_cast<uint16_t>(1 | (visemes.size() << 8)));
        lip_words.insert(lip_words.end(), visemes.begin(), visemes.end());
        ++count;
    }
    lip_words[1] = static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF));
    return lip_words;
}

std::vector<uint8_t> audiobank_subtitle_block(const std::vector<audiobank_subtitle>& subtitles)
{
    std::vector<uint8_t> o(k_subtitle_table_size, 0);
    put_le32(&o[0], k_subtitle_version);
    for (const audiobank_subtitle& s : subtitles) {
        const uint32_t slot = (s.variant == 2 ? k_subtitle_languages : 0) + s.language;
        uint8_t* e = &o[4 + slot * k_subtitle_entry_size];
        put_le32(e, static_cast<uint32_t>(s.text.size()));
        put_le32(e + 4, static_cast<uint32_t>(o.size() - k_subtitle_table_size));
        for (const char16_t c : s.text) {
            append_u16(o, static_cast<uint16_t>(c));
        }
        append_u16(o, 0);
    }
    return o;
}

std::vector<uint8_t> audiobank_voice_data(uint32_t line_id, uint32_t event_id, uint32_t duration_ms,
                                          const std::vector<uint16_t>& lip_sync, const std::vector<uint8_t>& subtitles)
{
    std::vector<uint8_t> o;
    const auto count_a = static_cast<uint32_t>(lip_sync.size() * 2);
    append_u32(o, k_voice_data_magic);
    append_u32(o, k_voice_data_version);
    append_u32(o, line_id);
    append_u32(o, event_id);
    append_u32(o, count_a);
    append_u32(o, 0);
    append_u32(o, static_cast<uint32_t>(subtitles.size()));
    append_u32(o, (count_a + 3) & ~3u);
    append_u32(o, duration_ms);
    for (const uint16_t w : lip_sync) {
        append_u16(o, w);
    }
    pad(o, 4);
    o.insert(o.end(), subtitles.begin(), subtitles.end());
    pad(o, k_sector);
    return o;
}

std::vector<uint8_t> audiobank_audio_info(const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    std::vector<uint8_t> o;
    append_u32(o, k_audio_info_magic);
    append_u16(o, k_audio_info_version);
    o.resize(k_audio_info_count_offset, 0);
    append_u16(o, static_cast<uint16_t>(pairs.size()));
    for (const auto& [play, stop] : pairs) {
        append_u32(o, play);
        append_u32(o, stop);
    }
    return o;
}

std::string audiobank_bank_table(const std::vector<audiobank_table_row>& rows)
{
    const auto flag = [](bool b) { return b ? "True" : "False"; };
    std::string o = "<root>\n  <Table>\n";
    for (const audiobank_table_row& r : rows) {
        o += "    <NewEntity><Name>" + xml_text(r.name) + "</Name><wwise_id>" + std::to_string(r.id) +
             "</wwise_id><streaming>" + flag(r.streaming) + "</streaming><load_at_boot>" + flag(r.boot) +
             "</load_at_boot><ram_bank_pc>" + flag(r.ram) + "</ram_bank_pc><cacheable_pc>" + flag(r.cacheable) +
             "</cacheable_pc><ram_size_pc>" + std::to_string(r.ram_size) + "</ram_size_pc><voice>" + flag(r.voice) +
             "</voice></NewEntity>\n";
    }
    o += "  </Table>\n</root>\n";
    return o;
}
