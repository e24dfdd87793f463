// The bank source reader: two passes over every source of the run (names
// first, so statements may refer to names declared later), then one bank
// per `bank` line, with its tones synthesised.
#include "audiobank/audiobank_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "audiobank/audiobank_files.h"
#include "audiobank/audiobank_wav.h"
#include "audiobank/audiobank_write.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/jolib/util/hash/hash_functions.h"

using namespace audio_bank;

namespace {

constexpr size_t k_max_name = 127;
constexpr size_t k_max_label = k_marker_label_size - 1;
// The library's bank record holds the name in 64 bytes.
constexpr size_t k_max_bank_name = 63;

struct statement {
    const audiobank_source* source;
    uint32_t line;
    std::vector<std::string> words;
    int bank;  // index into the run's banks, -1 before the first
};

// Thrown nowhere: every check returns false through fail().
struct context {
    std::string* error;
    const statement* at = nullptr;

    bool fail(const std::string& reason) const
    {
        *error = (at != nullptr ? at->source->name + ":" + std::to_string(at->line) + ": " : std::string()) + reason;
        return false;
    }
};

bool is_raw_id(const std::string& w)
{
    if (w.size() != 9 || w[0] != '#') {
        return false;
    }
    for (size_t i = 1; i < 9; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(w[i])) == 0) {
            return false;
        }
    }
    return true;
}

uint32_t id_of(const std::string& w)
{
    if (is_raw_id(w)) {
        return static_cast<uint32_t>(std::strtoul(w.c_str() + 1, nullptr, 16));
    }
    return fnv1_hash_nocase(w.c_str(), w.size());
}

std::vector<std::string> split_line(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        size_t j = i;
        if (line[i] == '"') {
            // A quoted text: spaces and '#' inside; the quotes stay on the word.
            j = line.find('"', i + 1);
            j = j == std::string::npos ? line.size() : j + 1;
            words.push_back(line.substr(i, j - i));
            i = j;
            continue;
        }
        while (j < line.size() && std::isspace(static_cast<unsigned char>(line[j])) == 0) {
            ++j;
        }
        std::string w = line.substr(i, j - i);
        if (w[0] == '#' && !is_raw_id(w)) {
            break;  // a comment to the end of the line
        }
        words.push_back(w);
        i = j;
    }
    return words;
}

enum class kind { bank, bus, curve, group, state, parameter, media, node, event, line, cookie };
constexpr int k_kind_count = 11;

const char* kind_name(kind k)
{
    static const char* const names[] = {"bank",  "bus",  "curve", "group",      "state", "parameter",
                                        "media", "node", "event", "voice line", "cookie"};
    return names[static_cast<int>(k)];
}

struct declared {
    kind k;
    int bank;
    const statement* at;
};

// What a bank line says besides the name.
struct bank_attributes {
    bool init = false;
    bool boot = false;
    bool ram = false;
    bool cacheable = false;
    uint32_t ram_size = 0;
    bool voice = false;
    std::vector<std::string> languages;
    uint32_t dlc = 0;  // 0: the base table
};

struct project {
    std::vector<statement> statements;
    std::vector<std::string> bank_names;
    std::vector<bank_attributes> banks;
    int init_bank = -1;
    // The DLC number of each source (0: base).
    std::map<const audiobank_source*, uint32_t> dlc;
    // Media lines marked `stream`, by media id.
    std::set<uint32_t> streamed;
    // Per kind: name (folded) -> declaration.
    std::map<std::string, declared> names[k_kind_count];
    // Every id in the run -> the folded name that made it.
    std::map<uint32_t, std::string> ids;
};

std::string fold(const std::string& w)
{
    if (is_raw_id(w)) {
        std::string up = w;
        for (char& c : up) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return up;
    }
    std::string f = w;
    for (char& c : f) {
        c = static_cast<char>(hash_fold_byte(static_cast<uint8_t>(c)));
    }
    return f;
}

bool claim_id(project& p, const context& c, const std::string& name)
{
    if (name.size() > k_max_name) {
        return c.fail("the name \"" + name.substr(0, 32) + "...\" is longer than 127 characters");
    }
    const std::string f = fold(name);
    const uint32_t id = id_of(name);
    const auto it = p.ids.find(id);
    if (it != p.ids.end() && it->second != f) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", id);
        return c.fail("\"" + name + "\" and \"" + it->second + "\" have the same id " + hex);
    }
    p.ids[id] = f;
    return true;
}

bool declare(project& p, const context& c, kind k, const std::string& name, int bank, const statement* at)
{
    if (!claim_id(p, c, name)) {
        return false;
    }
    auto& table = p.names[static_cast<int>(k)];
    const std::string f = fold(name);
    if (k != kind::state && k != kind::cookie && table.count(f) != 0) {
        return c.fail(std::string("duplicate ") + kind_name(k) + " \"" + name + "\"");
    }
    table.emplace(f, declared{k, bank, at});
    return true;
}

bool number(const context& c, const std::string& w, double lo, double hi, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (w.empty() || end != w.c_str() + w.size() || !std::isfinite(v)) {
        return c.fail("\"" + w + "\" is not a finite number");
    }
    if (v < lo || v > hi) {
        return c.fail("\"" + w + "\" is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    *out = v;
    return true;
}

// Looks a reference up: known, of the right kind, and reachable from `bank`
// (its own bank, or the Init bank for the shared kinds).
bool reference(const project& p, const context& c, kind k, const std::string& name, int bank, bool shared, uint32_t* id)
{
    const auto& table = p.names[static_cast<int>(k)];
    const auto it = table.find(fold(name));
    if (it == table.end()) {
        const char* why = shared && p.init_bank < 0 ? ": no Init bank is in the run to hold it" : "";
        return c.fail(std::string("unknown ") + kind_name(k) + " \"" + name + "\"" + why);
    }
    const int owner = it->second.bank;
    if (k != kind::event && k != kind::bank && owner != bank) {
        if (!shared) {
            return c.fail(std::string(kind_name(k)) + " \"" + name + "\" belongs to another bank");
        }
        if (p.init_bank < 0) {
            return c.fail(std::string("\"") + name + "\" is the Init bank's, and no Init bank is in the run");
        }
        if (owner != p.init_bank) {
            return c.fail(std::string(kind_name(k)) + " \"" + name + "\" belongs to another bank than the Init bank");
        }
    }
    *id = id_of(name);
    return true;
}

// Words after the first: key value pairs and flags, read in order.
struct words {
    const std::vector<std::string>& w;
    size_t i;
    bool more() const { return i < w.size(); }
    const std::string& next() { return w[i++]; }
    const std::string& peek() const { return w[i]; }
};

bool need(const context& c, words& ws, const char* what)
{
    return ws.more() ? true : c.fail(std::string("missing ") + what);
}

struct tone_spec {
    double seconds = 1;
    std::string shape;
    double freq = 1000;
    double freq_end = -1;
    double amp = 0.5;
    double rate = 48000;
    double channels = 1;
    double fade_ms = 0;
    double seed = 1;
    bool loop = false;
    double loop_start = 0;
    double loop_end = 0;
    std::vector<std::pair<double, std::string>> markers;
    bool stream = false;
    bool opus = false;
    double kbps = 0;
};

void place_loop_and_markers(const tone_spec& t, audiobank_pcm& pcm)
{
    if (t.loop && t.loop_end > t.loop_start) {
        pcm.loop_start = static_cast<uint32_t>(std::llround(t.loop_start * t.rate));
        pcm.loop_end = static_cast<uint32_t>(std::llround(t.loop_end * t.rate));
    }
    for (const auto& [at, label] : t.markers) {
        pcm.markers.push_back({static_cast<uint32_t>(std::llround(at * t.rate)), label});
    }
}

audiobank_pcm synthesise(const tone_spec& t)
{
    audiobank_pcm pcm;
    pcm.channels = static_cast<uint8_t>(t.channels);
    pcm.rate = static_cast<uint32_t>(t.rate);
    const auto frames = static_cast<uint32_t>(std::llround(t.seconds * t.rate));
    const auto fade = static_cast<uint32_t>(std::llround(t.fade_ms * t.rate / 1000.0));
    const double f1 = t.freq_end < 0 ? t.freq : t.freq_end;
    uint32_t noise = static_cast<uint32_t>(t.seed) != 0 ? static_cast<uint32_t>(t.seed) : 1u;
    double phase = 0;
    pcm.samples.reserve(size_t{frames} * pcm.channels);
    const double period = t.rate / t.freq;
    for (uint32_t i = 0; i < frames; ++i) {
        double x = 0;
        if (t.shape == "sine" || t.shape == "sweep" || t.shape == "square") {
            x = std::sin(phase);
            if (t.shape == "square") {
                x = x >= 0 ? 1 : -1;
            }
            const double f = t.shape == "sweep" ? t.freq + (f1 - t.freq) * (static_cast<double>(i) / frames) : t.freq;
            phase += 2 * 3.14159265358979323846 * f / t.rate;
            if (phase > 2 * 3.14159265358979323846) {
                phase -= 2 * 3.14159265358979323846;
            }
        } else if (t.shape == "noise") {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            x = static_cast<double>(noise) / 2147483648.0 - 1.0;
        } else {  // click: one impulse per period
            x = std::fmod(static_cast<double>(i), period) < 1.0 ? 1.0 : 0.0;
        }
        double g = t.amp;
        if (fade > 0 && i < fade) {
            g *= static_cast<double>(i) / fade;
        }
        if (fade > 0 && frames - 1 - i < fade) {
            g *= static_cast<double>(frames - 1 - i) / fade;
        }
        const auto v = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, x * g)) * 32767.0));
        for (uint32_t ch = 0; ch < pcm.channels; ++ch) {
            pcm.samples.push_back(v);
        }
    }
    place_loop_and_markers(t, pcm);
    return pcm;
}

// The options a tone and a WAV line share: loop, markers, stream, codec.
// True when `key` was one of them (`ok` says whether it read well).
bool media_option(const context& c, words& ws, const std::string& key, tone_spec& t, bool* ok)
{
    *ok = true;
    if (key == "loop") {
        t.loop = true;
        if (ws.more() && std::isdigit(static_cast<unsigned char>(ws.peek()[0])) != 0) {
            if (!number(c, ws.next(), 0, t.seconds, &t.loop_start) || !need(c, ws, "loop end") ||
                !number(c, ws.next(), 0, t.seconds, &t.loop_end)) {
                *ok = false;
            } else if (t.loop_end <= t.loop_start) {
                *ok = c.fail("the loop ends before it starts");
            }
        }
    } else if (key == "marker") {
        double at = 0;
        if (!need(c, ws, "marker time") || !number(c, ws.next(), 0, t.seconds, &at) || !need(c, ws, "marker label")) {
            *ok = false;
            return true;
        }
        const std::string label = ws.next();
        if (label.size() > k_max_label) {
            *ok = c.fail("the marker label \"" + label.substr(0, 16) + "...\" is longer than 63 characters");
        } else if (t.markers.size() == k_max_markers) {
            *ok = c.fail("more than 64 markers");
        } else if (std::llround(at * t.rate) >= std::llround(t.seconds * t.rate)) {
            *ok = c.fail("a marker lies past the end of the tone");
        } else {
            t.markers.emplace_back(at, label);
        }
    } else if (key == "stream") {
        t.stream = true;
    } else if (key == "codec") {
        if (!need(c, ws, "codec")) {
            *ok = false;
        } else if (ws.peek() == "pcm") {
            ws.next();
            t.opus = false;
        } else if (ws.next() != "opus") {
            *ok = c.fail("the codec is pcm or opus");
        } else {
            t.opus = true;
            if (ws.more() && std::isdigit(static_cast<unsigned char>(ws.peek()[0])) != 0) {
                *ok = number(c, ws.next(), 6, 510, &t.kbps);
            }
        }
    } else {
        return false;
    }
    return true;
}

bool read_tone(const context& c, words& ws, tone_spec& t)
{
    if (!need(c, ws, "seconds") || !number(c, ws.next(), 0.001, 600, &t.seconds) || !need(c, ws, "shape")) {
        return false;
    }
    t.shape = ws.next();
    if (t.shape != "sine" && t.shape != "sweep" && t.shape != "square" && t.shape != "noise" && t.shape != "click") {
        return c.fail("unknown tone shape \"" + t.shape + "\"");
    }
    // The rate decides where loop points and markers fall: read it first.
    for (size_t i = ws.i; i + 1 < ws.w.size(); ++i) {
        if (ws.w[i] == "rate" && !number(c, ws.w[i + 1], k_min_rate, k_max_rate, &t.rate)) {
            return false;
        }
    }
    while (ws.more()) {
        const std::string key = ws.next();
        bool ok = true;
        if (media_option(c, ws, key, t, &ok)) {
            if (!ok) {
                return false;
            }
        } else if (key == "freq") {
            if (!need(c, ws, "frequency") || !number(c, ws.next(), 0.1, 24000, &t.freq)) {
                return false;
            }
            if (ws.more() && std::isdigit(static_cast<unsigned char>(ws.peek()[0])) != 0 &&
                !number(c, ws.next(), 0.1, 24000, &t.freq_end)) {
                return false;
            }
        } else if (key == "amp") {
            if (!need(c, ws, "amplitude") || !number(c, ws.next(), 0, 1, &t.amp)) {
                return false;
            }
        } else if (key == "rate") {
            if (!need(c, ws, "rate") || !number(c, ws.next(), k_min_rate, k_max_rate, &t.rate)) {
                return false;
            }
        } else if (key == "channels") {
            if (!need(c, ws, "channels") || !number(c, ws.next(), 1, 2, &t.channels)) {
                return false;
            }
            if (t.channels != 1 && t.channels != 2) {
                return c.fail("channels must be 1 or 2");
            }
        } else if (key == "fade") {
            if (!need(c, ws, "fade") || !number(c, ws.next(), 0, t.seconds * 500, &t.fade_ms)) {
                return false;
            }
        } else if (key == "seed") {
            if (!need(c, ws, "seed") || !number(c, ws.next(), 1, 4294967295.0, &t.seed)) {
                return false;
            }
        } else {
            return c.fail("unknown tone option \"" + key + "\"");
        }
    }
    if (t.freq >= t.rate / 2 || (t.freq_end >= 0 && t.freq_end >= t.rate / 2)) {
        return c.fail("the frequency must be below half the rate");
    }
    return true;
}

const std::map<std::string, curve_kind> k_curve_kinds = {{"attenuation", curve_kind::attenuation},
                                                         {"obstruction_volume", curve_kind::obstruction_volume},
                                                         {"obstruction_lowpass", curve_kind::obstruction_lowpass},
                                                         {"parameter", curve_kind::parameter}};
const std::map<std::string, bind_property> k_properties = {{"volume", bind_property::volume},
                                                           {"pitch", bind_property::pitch},
                                                           {"lowpass", bind_property::lowpass},
                                                           {"send", bind_property::send},
                                                           {"bus_volume", bind_property::bus_volume}};
const std::map<std::string, action_kind> k_actions = {{"play", action_kind::play},
                                                      {"stop", action_kind::stop},
                                                      {"stop_event", action_kind::stop_event},
                                                      {"pause", action_kind::pause},
                                                      {"resume", action_kind::resume},
                                                      {"set_state", action_kind::set_state},
                                                      {"set_switch", action_kind::set_switch},
                                                      {"set_parameter", action_kind::set_parameter}};

// Pass 1: every declaration, with its bank.
bool collect(project& p, context& c)
{
    int bank = -1;
    const audiobank_source* source = nullptr;
    for (statement& s : p.statements) {
        c.at = &s;
        // Every source starts outside any bank.
        if (s.source != source) {
            source = s.source;
            bank = -1;
        }
        const std::string& head = s.words[0];
        if (head == "dlc") {
            double k = 0;
            if (&s != &p.statements.front() && (&s)[-1].source == s.source) {
                return c.fail("\"dlc\" stands first in its source");
            }
            if (s.words.size() != 2 || !number(c, s.words[1], 1, 99, &k) || k != std::floor(k)) {
                return c.fail("usage: dlc <1-99>");
            }
            p.dlc[s.source] = static_cast<uint32_t>(k);
            continue;
        }
        if (head == "bank") {
            bank_attributes a;
            a.dlc = p.dlc.count(s.source) != 0 ? p.dlc[s.source] : 0;
            if (s.words.size() < 2) {
                return c.fail(
                    "usage: bank <name> [init] [boot] [ram] [cacheable] [ram_size <bytes>] [voice] "
                    "[language <LANG>]...");
            }
            if (s.words[1].size() > k_max_bank_name) {
                return c.fail("the bank name \"" + s.words[1].substr(0, 16) + "...\" is longer than 63 characters");
            }
            for (size_t i = 2; i < s.words.size(); ++i) {
                const std::string& w = s.words[i];
                double v = 0;
                if (w == "init") {
                    a.init = true;
                } else if (w == "boot") {
                    a.boot = true;
                } else if (w == "ram") {
                    a.ram = true;
                } else if (w == "cacheable") {
                    a.cacheable = true;
                } else if (w == "voice") {
                    a.voice = true;
                } else if (w == "ram_size" && i + 1 < s.words.size()) {
                    if (!number(c, s.words[++i], 0, 4294967295.0, &v)) {
                        return false;
                    }
                    a.ram_size = static_cast<uint32_t>(v);
                } else if (w == "language" && i + 1 < s.words.size()) {
                    const std::string& lang = s.words[++i];
                    for (const char ch : lang) {
                        if (std::isalnum(static_cast<unsigned char>(ch)) == 0 && ch != '_') {
                            return c.fail("the language \"" + lang + "\" is not a plain name");
                        }
                    }
                    a.languages.push_back(lang);
                } else {
                    return c.fail("unknown bank option \"" + w + "\"");
                }
            }
            if (a.init && p.init_bank >= 0) {
                return c.fail("a second Init bank");
            }
            bank = static_cast<int>(p.bank_names.size());
            if (!declare(p, c, kind::bank, s.words[1], bank, &s)) {
                return false;
            }
            p.bank_names.push_back(s.words[1]);
            p.banks.push_back(a);
            if (a.init) {
                p.init_bank = bank;
            }
            s.bank = bank;
            continue;
        }
        s.bank = bank;
        if (bank < 0) {
            return c.fail("\"" + head + "\" before the first bank line");
        }
        if (s.words.size() < 2) {
            return c.fail("\"" + head + "\" needs a name");
        }
        static const std::map<std::string, kind> kinds = {{"bus", kind::bus},
                                                          {"curve", kind::curve},
                                                          {"switch_group", kind::group},
                                                          {"state_group", kind::group},
                                                          {"parameter", kind::parameter},
                                                          {"tone", kind::media},
                                                          {"sound", kind::node},
                                                          {"random", kind::node},
                                                          {"sequence", kind::node},
                                                          {"switch", kind::node},
                                                          {"event", kind::event},
                                                          {"bind", kind::bank},
                                                          {"wav", kind::media},
                                                          {"external_source", kind::node},
                                                          {"input_source", kind::node},
                                                          {"voice_line", kind::line},
                                                          {"pair", kind::bank}};
        const auto k = kinds.find(head);
        if (k == kinds.end()) {
            return c.fail("unknown statement \"" + head + "\"");
        }
        if (head == "bind" || head == "pair") {
            continue;
        }
        if (head == "event") {
            // One line per action: the first line declares the event.
            const auto& events = p.names[static_cast<int>(kind::event)];
            const auto it = events.find(fold(s.words[1]));
            if (it != events.end()) {
                if (it->second.bank != bank) {
                    return c.fail("duplicate event \"" + s.words[1] + "\"");
                }
                continue;
            }
        }
        if (!declare(p, c, k->second, s.words[1], bank, &s)) {
            return false;
        }
        if ((head == "tone" || head == "wav") &&
            std::find(s.words.begin() + 2, s.words.end(), "stream") != s.words.end()) {
            p.streamed.insert(id_of(s.words[1]));
        }
        if (head == "external_source" && (s.words.size() != 3 || !declare(p, c, kind::cookie, s.words[2], bank, &s))) {
            return s.words.size() != 3 ? c.fail("usage: external_source <node> <cookie>") : false;
        }
        if (head == "switch_group" || head == "state_group") {
            for (size_t i = 2; i < s.words.size(); ++i) {
                if (s.words[i] == "default") {
                    break;
                }
                if (!declare(p, c, kind::state, s.words[i], bank, &s)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// What a bank brings besides its bank file.
struct bank_extra {
    // Streamed media by id: the blob and the samples it came from.
    std::map<uint32_t, std::pair<std::vector<uint8_t>, audiobank_pcm>> streamed;
    std::vector<const statement*> lines;
};

// Per DLC number (0: base): the audio info pairs in source order.
using pair_table = std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>;

// The media of a tone or WAV line into the bank or its streamed set.
bool add_media(const context& c, audiobank& bank, bank_extra& extra, const std::string& name, const audiobank_pcm& pcm,
               const tone_spec& t)
{
    audiobank_media m;
    m.id = id_of(name);
    m.name = name;
    if (t.opus) {
        if (pcm.rate != k_opus_rate) {
            return c.fail("Opus takes 48000 Hz sources, this one is " + std::to_string(pcm.rate) + " Hz");
        }
        m.blob = audiobank_write_opus(pcm, static_cast<uint32_t>(t.kbps));
        if (m.blob.empty()) {
            return c.fail("the Opus encoder refused the media");
        }
    } else {
        m.blob = audiobank_write_media(pcm);
    }
    if (t.stream) {
        extra.streamed[m.id] = {std::move(m.blob), pcm};
    } else {
        bank.media.push_back(std::move(m));
    }
    return true;
}

// A WAV line: the file (beside the source, never outside its folder), then
// the media options.
bool read_wav_line(const context& c, words& ws, const audiobank_source& source, tone_spec& t, audiobank_pcm& pcm)
{
    if (!need(c, ws, "WAV file")) {
        return false;
    }
    const std::filesystem::path rel(ws.next());
    if (rel.is_absolute() || std::find(rel.begin(), rel.end(), "..") != rel.end()) {
        return c.fail("the WAV path \"" + rel.string() + "\" leaves the source's folder");
    }
    const std::filesystem::path path = std::filesystem::path(source.name).parent_path() / rel;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return c.fail("cannot read " + path.string());
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string why;
    if (!audiobank_read_wav(bytes.data(), bytes.size(), pcm, why)) {
        return c.fail(path.string() + ": " + why);
    }
    t.rate = pcm.rate;
    t.seconds = static_cast<double>(pcm.samples.size() / pcm.channels) / pcm.rate;
    while (ws.more()) {
        const std::string key = ws.next();
        bool ok = true;
        if (!media_option(c, ws, key, t, &ok)) {
            return c.fail("unknown WAV option \"" + key + "\"");
        }
        if (!ok) {
            return false;
        }
    }
    place_loop_and_markers(t, pcm);
    return true;
}

// UTF-8 to 16-bit units; false on a malformed sequence.
bool to_utf16(const std::string& in, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else {
            return false;
        }
        if (i + n > in.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            const auto x = static_cast<unsigned char>(in[i + k]);
            if ((x & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (x & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

// A voice line: its media (streamed, of the same bank) with its voice data
// beside it in the media file, under the line's id.
bool build_line(const project& p, const context& c, const statement& s, const bank_extra& extra,
                std::vector<audiobank_media_file_entry>& entries)
{
    words ws{s.words, 2};
    uint32_t media = 0;
    uint32_t event = 0;
    if (!need(c, ws, "media") || !reference(p, c, kind::media, ws.next(), s.bank, false, &media)) {
        return false;
    }
    if (!ws.more() || ws.next() != "event" || !need(c, ws, "play event") ||
        !reference(p, c, kind::event, ws.next(), s.bank, false, &event)) {
        return c.fail("usage: voice_line <line> <media> event <play event> [subtitle <0-13> <1|2> \"<text>\"]...");
    }
    const auto it = extra.streamed.find(media);
    if (it == extra.streamed.end()) {
        return c.fail("the media of voice line \"" + s.words[1] + "\" is not streamed");
    }
    std::vector<audiobank_subtitle> subtitles;
    while (ws.more()) {
        double language = 0;
        double variant = 0;
        audiobank_subtitle sub;
        if (ws.next() != "subtitle" || !need(c, ws, "language index") || !number(c, ws.next(), 0, 13, &language) ||
            !need(c, ws, "variant") || !number(c, ws.next(), 1, 2, &variant) || !need(c, ws, "text")) {
            return c.fail("usage: subtitle <language index 0-13> <variant 1|2> \"<text>\"");
        }
        const std::string& text = ws.next();
        if (text.size() < 2 || text.front() != '"' || text.back() != '"' ||
            !to_utf16(text.substr(1, text.size() - 2), sub.text)) {
            return c.fail("a subtitle is a quoted UTF-8 text");
        }
        sub.language = static_cast<uint32_t>(language);
        sub.variant = static_cast<uint32_t>(variant);
        for (const audiobank_subtitle& o : subtitles) {
            if (o.language == sub.language && o.variant == sub.variant) {
                return c.fail("two subtitles for one language and variant");
            }
        }
        subtitles.push_back(std::move(sub));
    }
    const audiobank_pcm& pcm = it->second.second;
    const std::vector<uint16_t> lip = audiobank_lip_sync(pcm);
    if (lip.size() * 2 > audiolib_files::k_lip_sync_max_bytes) {
        return c.fail("the lip sync of voice line \"" + s.words[1] + "\" takes " + std::to_string(lip.size() * 2) +
                      " bytes, more than 5120");
    }
    const uint32_t frames = static_cast<uint32_t>(pcm.samples.size() / pcm.channels);
    const auto duration_ms = static_cast<uint32_t>(uint64_t{frames} * 1000 / pcm.rate);
    audiobank_media_file_entry e;
    e.file_id = id_of(s.words[1]);
    e.side = audiobank_voice_data(e.file_id, event, duration_ms, lip, audiobank_subtitle_block(subtitles));
    if (e.side.size() > audiolib_files::k_max_side_block) {
        return c.fail("the voice data of \"" + s.words[1] + "\" takes " + std::to_string(e.side.size()) +
                      " bytes, more than the 16384 the stream manager fetches");
    }
    e.blob = it->second.first;
    entries.push_back(std::move(e));
    return true;
}

// Pass 2: the records of each bank.
bool build(project& p, context& c, std::vector<audiobank>& banks, std::vector<bank_extra>& extras, pair_table& pairs)
{
    extras.resize(p.bank_names.size());
    banks.resize(p.bank_names.size());
    for (size_t b = 0; b < banks.size(); ++b) {
        banks[b].id = id_of(p.bank_names[b]);
        banks[b].name = p.bank_names[b];
        banks[b].init = p.banks[b].init;
    }
    std::map<uint32_t, std::vector<uint32_t>> group_states;
    for (const statement& s : p.statements) {
        c.at = &s;
        const std::string& head = s.words[0];
        if (head == "bank" || head == "dlc") {
            continue;
        }
        audiobank& bank = banks[static_cast<size_t>(s.bank)];
        bank_extra& extra = extras[static_cast<size_t>(s.bank)];
        const int bi = s.bank;
        words ws{s.words, 2};
        const std::string& name = s.words[1];
        if (head == "bus") {
            audiobank_bus x;
            x.id = id_of(name);
            x.name = name;
            while (ws.more()) {
                const std::string key = ws.next();
                double v = 0;
                if (key == "parent") {
                    if (!need(c, ws, "parent") || !reference(p, c, kind::bus, ws.next(), bi, true, &x.parent)) {
                        return false;
                    }
                } else if (key == "volume") {
                    if (!need(c, ws, "volume") || !number(c, ws.next(), -96, 24, &v)) {
                        return false;
                    }
                    x.volume_db = static_cast<float>(v);
                } else if (key == "aux") {
                    double room = 0;
                    double damping = 0;
                    double wet = 0;
                    if (!need(c, ws, "room") || !number(c, ws.next(), 0, 1, &room) || !need(c, ws, "damping") ||
                        !number(c, ws.next(), 0, 1, &damping) || !need(c, ws, "wet dB") ||
                        !number(c, ws.next(), -96, 24, &wet)) {
                        return false;
                    }
                    x.aux = true;
                    x.room = static_cast<float>(room);
                    x.damping = static_cast<float>(damping);
                    x.wet_db = static_cast<float>(wet);
                } else {
                    return c.fail("unknown bus option \"" + key + "\"");
                }
            }
            bank.buses.push_back(x);
        } else if (head == "curve") {
            audiobank_curve x;
            x.id = id_of(name);
            x.name = name;
            if (!need(c, ws, "curve kind")) {
                return false;
            }
            const auto k = k_curve_kinds.find(ws.next());
            if (k == k_curve_kinds.end()) {
                return c.fail("unknown curve kind \"" + s.words[2] + "\"");
            }
            x.kind = k->second;
            while (ws.more()) {
                double v = 0;
                if (!number(c, ws.next(), -1e6, 1e6, &v)) {
                    return false;
                }
                x.points.push_back(static_cast<float>(v));
            }
            const size_t n = x.points.size() / 2;
            if (x.points.size() % 2 != 0 || n < 2 || n > k_max_curve_points) {
                return c.fail("a curve has 2 to 32 points of x and y");
            }
            for (size_t i = 1; i < n; ++i) {
                if (!(x.points[2 * i] > x.points[2 * i - 2])) {
                    return c.fail("the curve's x must increase");
                }
            }
            bank.curves.push_back(x);
        } else if (head == "switch_group" || head == "state_group") {
            audiobank_group x;
            x.id = id_of(name);
            x.name = name;
            x.kind = head == "switch_group" ? group_kind::switch_group : group_kind::state_group;
            while (ws.more()) {
                const std::string w = ws.next();
                if (w == "default") {
                    if (!need(c, ws, "default state")) {
                        return false;
                    }
                    const std::string d = ws.next();
                    x.default_state = id_of(d);
                    bool member = false;
                    for (const uint32_t st : x.states) {
                        member |= st == x.default_state;
                    }
                    if (!member) {
                        return c.fail("the default \"" + d + "\" is not a state of the group");
                    }
                    if (ws.more()) {
                        return c.fail("words after the default state");
                    }
                    break;
                }
                x.states.push_back(id_of(w));
            }
            if (x.states.empty()) {
                return c.fail("a group needs at least one state");
            }
            group_states[x.id] = x.states;
            bank.groups.push_back(x);
        } else if (head == "parameter") {
            audiobank_parameter x;
            x.id = id_of(name);
            x.name = name;
            double def = 0;
            double lo = 0;
            double hi = 1;
            bool has_default = false;
            while (ws.more()) {
                const std::string key = ws.next();
                if (key == "default") {
                    if (!need(c, ws, "default") || !number(c, ws.next(), -1e9, 1e9, &def)) {
                        return false;
                    }
                    has_default = true;
                } else if (key == "range") {
                    if (!need(c, ws, "minimum") || !number(c, ws.next(), -1e9, 1e9, &lo) || !need(c, ws, "maximum") ||
                        !number(c, ws.next(), -1e9, 1e9, &hi)) {
                        return false;
                    }
                    if (hi < lo) {
                        return c.fail("the range's maximum is below its minimum");
                    }
                } else {
                    return c.fail("unknown parameter option \"" + key + "\"");
                }
            }
            if (!has_default) {
                def = lo;
            }
            if (def < lo || def > hi) {
                return c.fail("the default lies outside the range");
            }
            x.default_value = static_cast<float>(def);
            x.min = static_cast<float>(lo);
            x.max = static_cast<float>(hi);
            bank.parameters.push_back(x);
        } else if (head == "bind") {
            audiobank_binding x;
            if (s.words.size() != 5) {
                return c.fail("usage: bind <parameter> <node or bus> <property> <curve>");
            }
            const auto prop = k_properties.find(s.words[3]);
            if (prop == k_properties.end()) {
                return c.fail("unknown property \"" + s.words[3] + "\"");
            }
            x.property = prop->second;
            if (!reference(p, c, kind::parameter, s.words[1], bi, true, &x.parameter) ||
                !reference(p, c, x.property == bind_property::bus_volume ? kind::bus : kind::node, s.words[2], bi,
                           x.property == bind_property::bus_volume, &x.target) ||
                !reference(p, c, kind::curve, s.words[4], bi, true, &x.curve)) {
                return false;
            }
            bank.bindings.push_back(x);
        } else if (head == "tone") {
            tone_spec t;
            if (!read_tone(c, ws, t) || !add_media(c, bank, extra, name, synthesise(t), t)) {
                return false;
            }
        } else if (head == "wav") {
            tone_spec t;
            audiobank_pcm pcm;
            if (!read_wav_line(c, ws, *s.source, t, pcm) || !add_media(c, bank, extra, name, pcm, t)) {
                return false;
            }
        } else if (head == "external_source" || head == "input_source") {
            audiobank_node x;
            x.id = id_of(name);
            x.name = name;
            x.kind = head == "input_source" ? node_kind::input_source : node_kind::external_source;
            if (head == "external_source") {
                x.media = id_of(s.words[2]);
            } else if (s.words.size() != 2) {
                return c.fail("usage: input_source <node>");
            }
            bank.nodes.push_back(x);
        } else if (head == "voice_line") {
            extra.lines.push_back(&s);
        } else if (head == "pair") {
            uint32_t play = 0;
            uint32_t stop = 0;
            if (s.words.size() != 3 || !reference(p, c, kind::event, s.words[1], bi, false, &play) ||
                !reference(p, c, kind::event, s.words[2], bi, false, &stop)) {
                return s.words.size() != 3 ? c.fail("usage: pair <play event> <stop event>") : false;
            }
            auto& table = pairs[p.dlc.count(s.source) != 0 ? p.dlc.at(s.source) : 0];
            for (const auto& [a, b] : table) {
                if (a == play) {
                    return c.fail("the play event \"" + s.words[1] + "\" has a stop event already");
                }
            }
            if (table.size() == audiolib_files::k_audio_info_max_pairs) {
                return c.fail("more than 65485 pairs");
            }
            table.emplace_back(play, stop);
        } else if (head == "sound") {
            audiobank_node x;
            x.id = id_of(name);
            x.name = name;
            x.kind = node_kind::sound;
            if (!need(c, ws, "media") || !reference(p, c, kind::media, ws.next(), bi, false, &x.media)) {
                return false;
            }
            if (p.streamed.count(x.media) != 0 &&
                std::find(bank.streams.begin(), bank.streams.end(), x.media) == bank.streams.end()) {
                bank.streams.push_back(x.media);
            }
            while (ws.more()) {
                const std::string key = ws.next();
                double v = 0;
                if (key == "bus") {
                    if (!need(c, ws, "bus") || !reference(p, c, kind::bus, ws.next(), bi, true, &x.bus)) {
                        return false;
                    }
                } else if (key == "volume" || key == "pitch" || key == "lowpass" || key == "priority") {
                    const double lo = key == "volume" ? -96 : (key == "pitch" ? -4800 : 0);
                    const double hi = key == "volume" ? 24 : (key == "pitch" ? 4800 : 100);
                    if (!need(c, ws, key.c_str()) || !number(c, ws.next(), lo, hi, &v)) {
                        return false;
                    }
                    if (key == "volume") {
                        x.volume_db = static_cast<float>(v);
                    } else if (key == "pitch") {
                        x.pitch_cents = static_cast<float>(v);
                    } else if (key == "lowpass") {
                        x.lowpass = static_cast<float>(v);
                    } else {
                        x.priority = static_cast<uint32_t>(v);
                    }
                } else if (key == "loop") {
                    if (!need(c, ws, "loop count")) {
                        return false;
                    }
                    if (ws.peek() == "inf") {
                        ws.next();
                        x.loop_count = 0;
                    } else {
                        if (!number(c, ws.next(), 1, 1e6, &v)) {
                            return false;
                        }
                        x.loop_count = static_cast<uint32_t>(v);
                    }
                } else if (key == "3d") {
                    if (!need(c, ws, "curve") || !reference(p, c, kind::curve, ws.next(), bi, true, &x.attenuation)) {
                        return false;
                    }
                    x.flags |= k_node_flag_3d;
                } else if (key == "send") {
                    if (!need(c, ws, "aux bus") || !reference(p, c, kind::bus, ws.next(), bi, true, &x.aux_bus) ||
                        !need(c, ws, "send dB") || !number(c, ws.next(), -96, 24, &v)) {
                        return false;
                    }
                    x.aux_level_db = static_cast<float>(v);
                } else {
                    return c.fail("unknown sound option \"" + key + "\"");
                }
            }
            bank.nodes.push_back(x);
        } else if (head == "random" || head == "sequence") {
            audiobank_node x;
            x.id = id_of(name);
            x.name = name;
            x.kind = head == "random" ? node_kind::random : node_kind::sequence;
            while (ws.more()) {
                std::string w = ws.next();
                if (w == "avoid_repeat" && head == "random") {
                    x.flags |= k_node_flag_avoid_repeat;
                    continue;
                }
                audiobank_child child;
                const size_t star = w.find('*');
                if (star != std::string::npos && head == "random") {
                    double weight = 0;
                    if (!number(c, w.substr(star + 1), 1, 1e6, &weight)) {
                        return false;
                    }
                    child.value = static_cast<uint32_t>(weight);
                    w = w.substr(0, star);
                }
                if (!reference(p, c, kind::node, w, bi, false, &child.id)) {
                    return false;
                }
                x.children.push_back(child);
            }
            if (x.children.empty()) {
                return c.fail("a container needs at least one child");
            }
            bank.nodes.push_back(x);
        } else if (head == "switch") {
            audiobank_node x;
            x.id = id_of(name);
            x.name = name;
            x.kind = node_kind::switch_container;
            if (!need(c, ws, "group") || !reference(p, c, kind::group, ws.next(), bi, true, &x.group)) {
                return false;
            }
            while (ws.more()) {
                const std::string w = ws.next();
                if (w == "default") {
                    if (!need(c, ws, "default child") ||
                        !reference(p, c, kind::node, ws.next(), bi, false, &x.default_child)) {
                        return false;
                    }
                    continue;
                }
                const size_t eq = w.find('=');
                if (eq == std::string::npos) {
                    return c.fail("\"" + w + "\" is not <state>=<child>");
                }
                audiobank_child child;
                uint32_t state = 0;
                if (!reference(p, c, kind::state, w.substr(0, eq), bi, true, &state) ||
                    !reference(p, c, kind::node, w.substr(eq + 1), bi, false, &child.id)) {
                    return false;
                }
                child.value = state;
                x.children.push_back(child);
            }
            bank.nodes.push_back(x);
        } else if (head == "event") {
            if (s.words.size() < 4) {
                return c.fail("usage: event <name> <action> <target> [<value>] [delay <ms>] [fade <ms>]");
            }
            const auto a = k_actions.find(s.words[2]);
            if (a == k_actions.end()) {
                return c.fail("unknown action \"" + s.words[2] + "\"");
            }
            audiobank_action x;
            x.kind = a->second;
            ws.i = 3;
            const std::string target = ws.next();
            bool ok = true;
            switch (x.kind) {
                case action_kind::play:
                case action_kind::stop:
                case action_kind::pause:
                case action_kind::resume:
                    ok = reference(p, c, kind::node, target, bi, false, &x.target);
                    break;
                case action_kind::stop_event:
                    ok = reference(p, c, kind::event, target, bi, false, &x.target);
                    break;
                case action_kind::set_state:
                case action_kind::set_switch:
                    ok = reference(p, c, kind::group, target, bi, true, &x.target) && need(c, ws, "state") &&
                         reference(p, c, kind::state, ws.next(), bi, true, &x.value_id);
                    break;
                case action_kind::set_parameter: {
                    double v = 0;
                    ok = reference(p, c, kind::parameter, target, bi, true, &x.target) && need(c, ws, "value") &&
                         number(c, ws.next(), -1e9, 1e9, &v);
                    x.value = static_cast<float>(v);
                    break;
                }
            }
            if (!ok) {
                return false;
            }
            while (ws.more()) {
                const std::string key = ws.next();
                double v = 0;
                if ((key != "delay" && key != "fade") || !need(c, ws, key.c_str())) {
                    return c.fail("unknown event option \"" + key + "\"");
                }
                if (!number(c, ws.next(), 0, 3600000, &v)) {
                    return false;
                }
                (key == "delay" ? x.delay_ms : x.fade_ms) = static_cast<uint32_t>(v);
            }
            const uint32_t id = id_of(name);
            audiobank_event* e = nullptr;
            for (audiobank_event& ev : bank.events) {
                if (ev.id == id) {
                    e = &ev;
                }
            }
            if (e == nullptr) {
                bank.events.push_back(audiobank_event{id, name, {}});
                e = &bank.events.back();
            }
            e->actions.push_back(x);
        }
    }
    return true;
}

// A container must not contain itself, directly or through its children.
bool acyclic(const audiobank& bank, context& c)
{
    std::map<uint32_t, const audiobank_node*> nodes;
    for (const audiobank_node& n : bank.nodes) {
        nodes[n.id] = &n;
    }
    std::map<uint32_t, int> mark;
    std::vector<std::pair<const audiobank_node*, size_t>> stack;
    for (const audiobank_node& root : bank.nodes) {
        if (mark[root.id] != 0) {
            continue;
        }
        stack.emplace_back(&root, 0);
        mark[root.id] = 1;
        while (!stack.empty()) {
            auto& [n, i] = stack.back();
            std::vector<uint32_t> kids;
            for (const audiobank_child& ch : n->children) {
                kids.push_back(ch.id);
            }
            if (n->default_child != 0) {
                kids.push_back(n->default_child);
            }
            if (i == kids.size()) {
                mark[n->id] = 2;
                stack.pop_back();
                continue;
            }
            const uint32_t k = kids[i++];
            if (mark[k] == 1) {
                c.at = nullptr;
                return c.fail("bank \"" + bank.name + "\": container \"" + nodes[k]->name + "\" contains itself");
            }
            if (mark[k] == 0) {
                mark[k] = 1;
                stack.emplace_back(nodes[k], 0);
                if (stack.size() > k_max_node_depth) {
                    return c.fail("bank \"" + bank.name + "\": containers nested deeper than 16");
                }
            }
        }
    }
    return true;
}

}  // namespace

bool audiobank_from_text(const std::vector<audiobank_source>& sources, std::vector<audiobank_output>& out,
                         std::string& error)
{
    project p;
    for (const audiobank_source& src : sources) {
        size_t start = 0;
        uint32_t line = 0;
        while (start <= src.text.size()) {
            size_t end = src.text.find('\n', start);
            if (end == std::string::npos) {
                end = src.text.size();
            }
            ++line;
            std::vector<std::string> ws = split_line(src.text.substr(start, end - start));
            if (!ws.empty()) {
                p.statements.push_back(statement{&src, line, std::move(ws), -1});
            }
            start = end + 1;
        }
    }
    context c{&error};
    if (!collect(p, c)) {
        return false;
    }
    std::vector<audiobank> banks;
    std::vector<bank_extra> extras;
    pair_table pairs;
    if (!build(p, c, banks, extras, pairs)) {
        return false;
    }
    for (const audiobank& b : banks) {
        if (!acyclic(b, c)) {
            return false;
        }
    }
    // Media files: every streamed media under its id, a voice line's media
    // under the line's id with its voice data.
    std::vector<std::vector<uint8_t>> media_files(banks.size());
    for (size_t b = 0; b < banks.size(); ++b) {
        std::sort(banks[b].streams.begin(), banks[b].streams.end());
        std::vector<audiobank_media_file_entry> entries;
        std::set<uint32_t> spoken;
        for (const statement* s : extras[b].lines) {
            c.at = s;
            if (!build_line(p, c, *s, extras[b], entries)) {
                return false;
            }
            spoken.insert(entries.back().file_id);
            uint32_t media = id_of(s->words[2]);
            spoken.insert(media);
        }
        for (const auto& [id, media] : extras[b].streamed) {
            if (spoken.count(id) == 0) {
                entries.push_back(audiobank_media_file_entry{id, {}, media.first});
            }
        }
        if (entries.size() > audiolib_files::k_media_file_max_entries) {
            c.at = nullptr;
            return c.fail("bank \"" + banks[b].name + "\": more than 65535 media file entries");
        }
        if (!entries.empty()) {
            media_files[b] = audiobank_write_media_file(std::move(entries));
        }
    }
    out.clear();
    std::map<uint32_t, std::vector<audiobank_table_row>> tables;
    for (size_t b = 0; b < banks.size(); ++b) {
        const bank_attributes& a = p.banks[b];
        const std::vector<uint8_t> bytes = audiobank_write(banks[b]);
        std::vector<std::string> names{banks[b].name};
        for (const std::string& lang : a.languages) {
            names.push_back(banks[b].name + "_" + lang);
        }
        for (const std::string& n : names) {
            out.push_back(audiobank_output{n + ".bnk_pc", bytes});
        }
        for (const std::string& n : names) {
            if (!media_files[b].empty()) {
                out.push_back(audiobank_output{n + "_media.bnk_pc", media_files[b]});
            }
        }
        tables[a.dlc].push_back(audiobank_table_row{banks[b].name, banks[b].id, !media_files[b].empty(), a.boot, a.ram,
                                                    a.cacheable, a.ram_size, a.voice});
        pairs[a.dlc];
    }
    for (const auto& [dlc, rows] : tables) {
        const std::string prefix = dlc == 0 ? "" : "dlc" + std::to_string(dlc) + "_";
        const std::string text = audiobank_bank_table(rows);
        out.push_back(audiobank_output{prefix + "audio_banks.xtbl", std::vector<uint8_t>(text.begin(), text.end())});
    }
    for (const auto& [dlc, list] : pairs) {
        const std::string prefix = dlc == 0 ? "" : "dlc" + std::to_string(dlc) + "_";
        out.push_back(audiobank_output{prefix + "audio_info.vad_pc", audiobank_audio_info(list)});
    }
    return true;
}

bool audiobank_from_path(const std::string& path, std::vector<audiobank_output>& out, std::string& error)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& e : std::filesystem::directory_iterator(path, ec)) {
            // The folder's build script is a .txt file too.
            if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "CMakeLists.txt") {
                files.push_back(e.path());
            }
        }
        std::sort(files.begin(), files.end());
    } else {
        files.emplace_back(path);
    }
    std::vector<audiobank_source> sources;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            error = "cannot read " + f.string();
            return false;
        }
        sources.push_back(audiobank_source{f.string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return audiobank_from_text(sources, out, error);
}
