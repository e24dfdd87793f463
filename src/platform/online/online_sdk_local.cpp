// The local online-services layer: logins, sessions, search, presence and
// invitations kept as small records in a folder the user's processes share,
// and peer-to-peer packets over one UDP socket per platform. It resolves no
// names and sends only to endpoints registered in its folder that are
// loopback or private-network addresses.
//
// Every change to the folder is made under the folder's lock file and
// written as a temporary file renamed into place; every record read is
// bounded and must be the user's own regular file. Tokens, passwords and
// codes are kept in memory only (hashed where the folder needs them) and
// never logged.
#include "platform/online/online_sdk_local.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/online/online_sdk.h"
#include "platform/os/os.h"

struct online_platform_rec {};
struct online_account_id_rec {};
struct online_product_user_id_rec {};
struct online_continuance_token_rec {};
struct online_session_modification_rec {};
struct online_session_search_rec {};
struct online_session_details_rec {};
struct online_presence_modification_rec {};

namespace {

constexpr uint32_t HEX_ID_LENGTH = 32;
constexpr uint32_t WAITING_PER_PEER = 32;
constexpr uint32_t WAITING_TOTAL = 64;
constexpr uint32_t DELAYED_SENDS_MAX = 64;
constexpr uint32_t RECEIVED_MAX = 1024;
constexpr uint32_t PLAYERS_MAX = 16;
constexpr uint32_t ATTRIBUTES_MAX = 16;
constexpr uint32_t INVITES_KEPT = 16;
constexpr uint32_t SOCKET_BUFFER = 1u << 20;

// ---- texts and hashing ----

std::string hex_of(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

bool hex_id_valid(const char* text)
{
    if (text == nullptr || strnlen(text, HEX_ID_LENGTH + 1) != HEX_ID_LENGTH) {
        return false;
    }
    for (uint32_t i = 0; i < HEX_ID_LENGTH; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string random_hex(size_t bytes)
{
    uint8_t raw[32] = {};
    if (bytes > sizeof(raw) || !os_random_bytes(raw, bytes)) {
        return {};
    }
    return hex_of(raw, bytes);
}

std::string sha256_hex(const std::string& text)
{
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    return hex_of(digest, sizeof(digest));
}

// Compares without leaving early, so the time taken tells nothing of where
// two hashes differ.
bool same_secret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return diff == 0;
}

std::string ipv4_text(uint32_t ipv4)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ipv4 >> 24, (ipv4 >> 16) & 255, (ipv4 >> 8) & 255, ipv4 & 255);
    return text;
}

bool parse_ipv4(const char* text, uint32_t* out)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255) {
        return false;
    }
    *out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

bool parse_number(const char* text, uint32_t max, uint32_t* out)
{
    if (text == nullptr || text[0] == 0 || strnlen(text, 11) > 10) {
        return false;
    }
    uint64_t value = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (value > max) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// ---- process-wide state ----

struct id_rec : online_account_id_rec, online_product_user_id_rec {
    char text[HEX_ID_LENGTH + 1] = {};
};

struct globals {
    os_critical_section mutex;
    online_local_settings settings;
    std::string folder_setting;
    // Interned ids: one handle per text and kind, kept for the process.
    std::unordered_map<std::string, std::unique_ptr<id_rec>> accounts;
    std::unordered_map<std::string, std::unique_ptr<id_rec>> products;
    std::unordered_set<const void*> account_handles;
    std::unordered_set<const void*> product_handles;
    std::map<std::string, std::pair<int32_t, uint32_t>> answers;
    int32_t nat = ONLINE_NAT_OPEN;
    uint32_t refused = 0;
    uint32_t sent = 0;
    uint32_t received = 0;
    online_log_fn log = nullptr;
    std::set<std::string> logged;  // records already reported malformed
};

globals& g()
{
    static globals state;
    return state;
}

id_rec* intern(bool product, const char* text)
{
    if (!hex_id_valid(text)) {
        return nullptr;
    }
    globals& s = g();
    os_critical_section_scope guard(s.mutex);
    auto& table = product ? s.products : s.accounts;
    auto& handles = product ? s.product_handles : s.account_handles;
    auto found = table.find(text);
    if (found != table.end()) {
        return found->second.get();
    }
    auto rec = std::make_unique<id_rec>();
    std::memcpy(rec->text, text, HEX_ID_LENGTH + 1);
    id_rec* const raw = rec.get();
    table.emplace(text, std::move(rec));
    handles.insert(product ? static_cast<const void*>(static_cast<online_product_user_id_rec*>(raw))
                           : static_cast<const void*>(static_cast<online_account_id_rec*>(raw)));
    return raw;
}

online_account_id account_handle(const std::string& text)
{
    id_rec* const rec = intern(false, text.c_str());
    return rec != nullptr ? static_cast<online_account_id>(rec) : nullptr;
}
online_product_user_id product_handle(const std::string& text)
{
    id_rec* const rec = intern(true, text.c_str());
    return rec != nullptr ? static_cast<online_product_user_id>(rec) : nullptr;
}

// The text of a handle this layer gave out, or null for any other pointer.
const char* id_text(bool product, const void* id)
{
    globals& s = g();
    os_critical_section_scope guard(s.mutex);
    if (id == nullptr || (product ? s.product_handles : s.account_handles).count(id) == 0) {
        return nullptr;
    }
    return product ? static_cast<const id_rec*>(static_cast<const online_product_user_id_rec*>(id))->text
                   : static_cast<const id_rec*>(static_cast<const online_account_id_rec*>(id))->text;
}
const char* account_text(online_account_id id)
{
    return id_text(false, id);
}
const char* product_text(online_product_user_id id)
{
    return id_text(true, id);
}

// True, with the chosen result, when a test asked this call to answer it.
bool answered(const char* operation, online_result* result)
{
    globals& s = g();
    os_critical_section_scope guard(s.mutex);
    auto found = s.answers.find(operation);
    if (found == s.answers.end()) {
        return false;
    }
    *result = static_cast<online_result>(found->second.first);
    if (--found->second.second == 0) {
        s.answers.erase(found);
    }
    return true;
}

void log_line(const char* message)
{
    online_log_fn log;
    {
        os_critical_section_scope guard(g().mutex);
        log = g().log;
    }
    if (log != nullptr) {
        log(0, ONLINE_LOG_LEVEL_INFO, message);
    }
}

// ---- the folder ----

class folder {
public:
    std::string root;

    std::string path(const std::string& a, const std::string& b = {}, const std::string& c = {}) const
    {
        std::string p = root + "/" + a;
        if (!b.empty()) {
            p += "/" + b;
        }
        if (!c.empty()) {
            p += "/" + c;
        }
        return p;
    }

    // A record; false (absent) when missing or malformed, the latter
    // reported once by its path, never by its content.
    bool read(const std::string& p, online_local_record* out) const
    {
        char text[ONLINE_LOCAL_RECORD_MAX];
        const int64_t size = os_file_read_owned(p.c_str(), text, sizeof(text));
        if (size < 0) {
            if (os_file_owned_size(p.c_str()) >= 0 || errno_like_present(p)) {
                report(p);
            }
            return false;
        }
        if (!online_local_record_read(text, static_cast<size_t>(size), out)) {
            report(p);
            return false;
        }
        return true;
    }

    bool write(const std::string& p, const online_local_record& record) const
    {
        char text[ONLINE_LOCAL_RECORD_MAX];
        const uint32_t size = online_local_record_write(record, text, sizeof(text));
        if (size == 0 && record.count != 0) {
            return false;
        }
        return os_file_write_private(p.c_str(), text, size, true) == 1;
    }

    std::vector<std::string> list(const std::string& p) const
    {
        std::vector<std::string> names;
        os_folder_list(
            p.c_str(),
            [](void* context, const char* name) {
                // Names outside the folder's alphabet (temporary files among
                // them) are not records.
                if (online_local_name_valid(name)) {
                    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
                }
                return true;
            },
            &names);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // A name that exists but cannot be read as a record (a link, another
    // user's file, an oversize one) is worth a line too.
    static bool errno_like_present(const std::string& p)
    {
        char byte;
        return os_file_read_small(p.c_str(), &byte, 0) >= 0;
    }

    static void report(const std::string& p)
    {
        bool first = false;
        {
            os_critical_section_scope guard(g().mutex);
            first = g().logged.insert(p).second;
        }
        if (first) {
            const std::string line = "online: ignoring a malformed record " + p;
            log_line(line.c_str());
        }
    }
};

// Holds the folder's lock for a scope.
// Not taken twice by one thread: a second descriptor of the lock file would
// wait for the first.
class folder_lock {
public:
    explicit folder_lock(const folder& f) : m_fd(os_file_lock((f.root + "/.lock").c_str())) {}
    ~folder_lock() { os_file_unlock(m_fd); }
    bool held() const { return m_fd >= 0; }
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

private:
    int32_t m_fd;
};

// ---- sessions as records ----

struct attribute {
    std::string key;
    int32_t kind = ONLINE_ATTRIBUTE_BOOL;
    bool as_bool = false;
    std::string as_text;
    bool advertised = false;
};

struct session_state {
    std::string owner;
    std::string name;
    std::string id;
    std::string bucket;
    uint32_t max_players = 0;
    int32_t permission = ONLINE_PERMISSION_PUBLIC;
    bool join_in_progress = false;
    std::vector<attribute> attributes;
    std::vector<std::string> players;
    std::vector<std::string> invites;
};

// An attribute as one value: kind ('b' or 't'), advertised ('1' or '0'),
// the key, '=' and the value.
std::string attribute_text(const attribute& a)
{
    std::string text;
    text.push_back(a.kind == ONLINE_ATTRIBUTE_TEXT ? 't' : 'b');
    text.push_back(a.advertised ? '1' : '0');
    text += a.key + "=" + (a.kind == ONLINE_ATTRIBUTE_TEXT ? a.as_text : (a.as_bool ? "1" : "0"));
    return text;
}

bool attribute_key_valid(const std::string& key)
{
    return online_local_name_valid(key.c_str()) && key.size() <= 32;
}

bool attribute_parse(const char* text, attribute* out)
{
    const size_t length = std::strlen(text);
    const char* const equals = static_cast<const char*>(std::memchr(text, '=', length));
    if (length < 3 || equals == nullptr || (text[0] != 'b' && text[0] != 't') || (text[1] != '0' && text[1] != '1')) {
        return false;
    }
    attribute a;
    a.kind = text[0] == 't' ? ONLINE_ATTRIBUTE_TEXT : ONLINE_ATTRIBUTE_BOOL;
    a.advertised = text[1] == '1';
    a.key.assign(text + 2, equals);
    const std::string value(equals + 1);
    if (!attribute_key_valid(a.key)) {
        return false;
    }
    if (a.kind == ONLINE_ATTRIBUTE_TEXT) {
        a.as_text = value;
    } else if (value == "0" || value == "1") {
        a.as_bool = value == "1";
    } else {
        return false;
    }
    *out = a;
    return true;
}

bool session_to_record(const session_state& s, online_local_record* r)
{
    bool ok = online_local_record_set(r, "id", s.id.c_str()) &&
              online_local_record_set(r, "bucket", s.bucket.c_str()) &&
              online_local_record_set(r, "max_players", std::to_string(s.max_players).c_str()) &&
              online_local_record_set(r, "permission", std::to_string(s.permission).c_str()) &&
              online_local_record_set(r, "join_in_progress", s.join_in_progress ? "1" : "0");
    for (size_t i = 0; ok && i < s.attributes.size(); ++i) {
        ok = online_local_record_set(r, ("attr_" + std::to_string(i)).c_str(), attribute_text(s.attributes[i]).c_str());
    }
    for (size_t i = 0; ok && i < s.players.size(); ++i) {
        ok = online_local_record_set(r, ("player_" + std::to_string(i)).c_str(), s.players[i].c_str());
    }
    for (size_t i = 0; ok && i < s.invites.size(); ++i) {
        ok = online_local_record_set(r, ("invite_" + std::to_string(i)).c_str(), s.invites[i].c_str());
    }
    return ok;
}

// Reads the numbered fields "<prefix>0", "<prefix>1", ... (at most `max`).
template <class fn>
bool read_numbered(const online_local_record& r, const char* prefix, uint32_t max, fn take)
{
    for (uint32_t i = 0;; ++i) {
        const char* const value = online_local_record_get(r, (std::string(prefix) + std::to_string(i)).c_str());
        if (value == nullptr) {
            return true;
        }
        if (i == max || !take(value)) {
            return false;
        }
    }
}

bool session_from_record(const online_local_record& r, session_state* s)
{
    const char* const id = online_local_record_get(r, "id");
    const char* const bucket = online_local_record_get(r, "bucket");
    const char* const permission = online_local_record_get(r, "permission");
    const char* const jip = online_local_record_get(r, "join_in_progress");
    uint32_t max_players = 0;
    uint32_t level = 0;
    if (!hex_id_valid(id) || bucket == nullptr || jip == nullptr ||
        !parse_number(online_local_record_get(r, "max_players"), 64, &max_players) ||
        !parse_number(permission, 2, &level)) {
        return false;
    }
    s->id = id;
    s->bucket = bucket;
    s->max_players = max_players;
    s->permission = static_cast<int32_t>(level);
    s->join_in_progress = std::strcmp(jip, "1") == 0;
    return read_numbered(r, "attr_", ATTRIBUTES_MAX,
                         [&](const char* v) {
                             attribute a;
                             if (!attribute_parse(v, &a)) {
                                 return false;
                             }
                             s->attributes.push_back(a);
                             return true;
                         }) &&
           read_numbered(r, "player_", PLAYERS_MAX,
                         [&](const char* v) {
                             s->players.emplace_back(v);
                             return hex_id_valid(v);
                         }) &&
           read_numbered(r, "invite_", INVITES_KEPT, [&](const char* v) {
               s->invites.emplace_back(v);
               return hex_id_valid(v);
           });
}

// ---- handles the layer gives out ----

struct modification : online_session_modification_rec {
    bool update = false;
    session_state session;
};

struct details : online_session_details_rec {
    session_state session;
    online_session_info info;
};

struct search : online_session_search_rec {
    uint32_t max_results = 0;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<session_state> results;
};

struct presence_edit : online_presence_modification_rec {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> removed;
};

// Copies handed out: the caller's view first, the texts it points at after
// it (plain arrays keep the record's layout standard, so the view's address
// is the copy's).
struct copied_attribute {
    online_session_attribute view;
    char key[ONLINE_LOCAL_KEY_MAX + 1];
    char text[ONLINE_LOCAL_VALUE_MAX + 1];
};

struct auth_token_held {
    online_auth_token view;
    char token[HEX_ID_LENGTH + 1];
};

struct user_info_held {
    online_user_info view;
    char name[ONLINE_LOCAL_VALUE_MAX + 1];
};

static_assert(std::is_standard_layout_v<copied_attribute> && std::is_standard_layout_v<auth_token_held> &&
              std::is_standard_layout_v<user_info_held>);

template <size_t n>
void copy_text(char (&out)[n], const std::string& text)
{
    const size_t length = std::min(text.size(), n - 1);
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// ---- peer-to-peer ----

struct endpoint {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
};

struct received_packet {
    std::string sender;
    std::string socket_name;
    uint8_t channel = 0;
    std::vector<uint8_t> payload;
};

struct delayed_send {
    std::string remote;
    std::string socket_name;
    uint8_t channel = 0;
    std::vector<uint8_t> payload;
};

using connection_key = std::pair<std::string, std::string>;  // (peer, socket name)

struct notify_registration {
    void* client_data = nullptr;
    online_p2p_notify_fn p2p = nullptr;
    online_invite_fn invite = nullptr;
    online_notify_fn plain = nullptr;
};

// ---- one platform ----

class platform : public online_platform_rec {
public:
    folder dir;
    os_udp_socket* socket = nullptr;
    uint32_t bound_ipv4 = 0;
    std::string local_product;  // the logged-in product user, or empty
    // Access tokens this platform issued, by account id, and the login each
    // account id belongs to.
    std::map<std::string, std::string> tokens;
    std::map<std::string, std::string> logins;
    std::map<std::string, std::string> continuance;  // token handle text -> login
    std::vector<std::unique_ptr<online_continuance_token_rec>> continuance_handles;

    os_critical_section mutex;  // the completions and the peer-to-peer state
    std::deque<std::function<void()>> completions;
    std::map<std::string, endpoint> endpoints;
    std::set<connection_key> open;
    std::set<connection_key> requested;  // a request notification was raised
    std::map<connection_key, std::deque<received_packet>> waiting;
    uint32_t waiting_total = 0;
    std::deque<received_packet> received;
    std::deque<delayed_send> delayed;

    std::vector<notify_registration> expirations, requests, closings, invites, presence_changes;
    std::string presence_seen;  // the presence folder's last contents
    std::vector<std::unique_ptr<details>> details_kept;

    void queue(std::function<void()> f)
    {
        os_critical_section_scope guard(mutex);
        completions.push_back(std::move(f));
    }
};

os_critical_section g_platforms_mutex;
std::set<platform*> g_platforms;

platform* as_platform(online_platform p)
{
    os_critical_section_scope guard(g_platforms_mutex);
    platform* const candidate = static_cast<platform*>(p);
    return p != nullptr && g_platforms.count(candidate) != 0 ? candidate : nullptr;
}

// What every login call does around its own work. Nothing at all for a
// handle that is not a live platform or a call without a completion.
// Otherwise the result is the one a test chose for `operation`, or else what
// `work` (given the platform) returns; `deliver`, given that result at once,
// returns the completion call that runs on a later tick.
template <class Work, class Deliver>
void run_login_call(online_platform handle, bool has_completion, const char* operation, Work&& work, Deliver&& deliver)
{
    platform* const p = as_platform(handle);
    if (p == nullptr || !has_completion) {
        return;
    }
    online_result result = ONLINE_SUCCESS;
    if (!answered(operation, &result)) {
        result = work(p);
    }
    p->queue(deliver(result));
}

bool socket_name_of(const online_p2p_socket_id* socket, std::string* out)
{
    if (socket == nullptr) {
        return false;
    }
    const size_t length = strnlen(socket->name, sizeof(socket->name));
    if (length == 0 || length > ONLINE_LOCAL_SOCKET_NAME_MAX) {
        return false;
    }
    out->assign(socket->name, length);
    return online_local_name_valid(out->c_str());
}

online_p2p_socket_id socket_id_of(const std::string& name)
{
    online_p2p_socket_id id;
    std::memcpy(id.name, name.c_str(), std::min<size_t>(name.size(), ONLINE_LOCAL_SOCKET_NAME_MAX));
    return id;
}

// The registered endpoint of a product user (read from the folder when not
// known or when `fresh`); false when there is none or it is malformed.
bool endpoint_of(platform* p, const std::string& product, bool fresh, endpoint* out)
{
    if (!fresh) {
        auto found = p->endpoints.find(product);
        if (found != p->endpoints.end()) {
            *out = found->second;
            return true;
        }
    }
    online_local_record r;
    uint32_t ipv4 = 0;
    uint32_t port = 0;
    if (!p->dir.read(p->dir.path("p2p", product), &r) || online_local_record_get(r, "address") == nullptr ||
        !parse_ipv4(online_local_record_get(r, "address"), &ipv4) ||
        !parse_number(online_local_record_get(r, "port"), 65535, &port) || port == 0) {
        p->endpoints.erase(product);
        return false;
    }
    *out = {ipv4, static_cast<uint16_t>(port)};
    p->endpoints[product] = *out;
    return true;
}

bool send_frame(platform* p, const endpoint& to, online_local_packet_kind kind, const std::string& socket_name,
                uint8_t channel, const uint8_t* payload, uint32_t size)
{
    if (!online_local_address_allowed(to.ipv4)) {
        os_critical_section_scope guard(g().mutex);
        ++g().refused;
        return false;
    }
    online_local_packet packet;
    packet.kind = kind;
    std::memcpy(packet.sender, p->local_product.c_str(), p->local_product.size() + 1);
    std::memcpy(packet.socket_name, socket_name.c_str(), socket_name.size() + 1);
    packet.channel = channel;
    packet.payload = payload;
    packet.payload_size = size;
    uint8_t frame[ONLINE_LOCAL_PACKET_MAX];
    const uint32_t length = online_local_packet_write(packet, frame, sizeof(frame));
    if (length == 0 || !os_udp_send(p->socket, to.ipv4, to.port, frame, length)) {
        return false;
    }
    os_critical_section_scope guard(g().mutex);
    ++g().sent;
    return true;
}

void drop_waiting(platform* p, const connection_key& key)
{
    auto found = p->waiting.find(key);
    if (found != p->waiting.end()) {
        p->waiting_total -= static_cast<uint32_t>(found->second.size());
        p->waiting.erase(found);
    }
}

// Queues a peer-to-peer notification about (peer, socket) for the tick.
// Under the platform's mutex.
void queue_p2p_notice(platform* p, const notify_registration& n, const connection_key& key)
{
    const std::string local = p->local_product;
    const std::string peer = key.first;
    const std::string name = key.second;
    p->completions.push_back([n, local, peer, name] {
        const online_p2p_socket_id id = socket_id_of(name);
        n.p2p(n.client_data, product_handle(local), product_handle(peer), &id);
    });
}

// Takes one datagram: checks its form and that it comes from the endpoint
// its sender registered. Under the platform's mutex.
void take_datagram(platform* p, const uint8_t* bytes, int32_t length, uint32_t from_ipv4, uint16_t from_port)
{
    online_local_packet packet;
    if (p->local_product.empty() || !online_local_packet_read(bytes, static_cast<size_t>(length), &packet) ||
        !hex_id_valid(packet.sender) || !online_local_name_valid(packet.socket_name)) {
        return;
    }
    const std::string sender = packet.sender;
    endpoint known;
    // A peer that restarted registers a new endpoint: read the record again
    // before refusing.
    if (!endpoint_of(p, sender, false, &known) || known.ipv4 != from_ipv4 || known.port != from_port) {
        if (!endpoint_of(p, sender, true, &known) || known.ipv4 != from_ipv4 || known.port != from_port) {
            return;
        }
    }
    const connection_key key{sender, packet.socket_name};
    if (packet.kind == ONLINE_LOCAL_CLOSE) {
        const bool was_open = p->open.erase(key) != 0;
        const bool was = p->requested.erase(key) != 0 || was_open;
        drop_waiting(p, key);
        if (was) {
            for (const notify_registration& n : p->closings) {
                queue_p2p_notice(p, n, key);
            }
        }
        return;
    }
    received_packet r{sender, packet.socket_name, packet.channel,
                      std::vector<uint8_t>(packet.payload, packet.payload + packet.payload_size)};
    if (p->open.count(key) != 0) {
        if (p->received.size() < RECEIVED_MAX) {
            p->received.push_back(std::move(r));
        }
        return;
    }
    std::deque<received_packet>& queue = p->waiting[key];
    if (queue.size() < WAITING_PER_PEER && p->waiting_total < WAITING_TOTAL) {
        queue.push_back(std::move(r));
        ++p->waiting_total;
    }
    if (p->requested.insert(key).second) {
        for (const notify_registration& n : p->requests) {
            queue_p2p_notice(p, n, key);
        }
    }
}

// Reads every datagram waiting on the socket. Under the platform's mutex.
void poll_socket(platform* p)
{
    if (p->socket == nullptr) {
        return;
    }
    uint8_t bytes[ONLINE_LOCAL_PACKET_MAX + 1];
    for (;;) {
        uint32_t ipv4 = 0;
        uint16_t port = 0;
        const int32_t length = os_udp_receive(p->socket, bytes, sizeof(bytes), &ipv4, &port);
        if (length == 0 || length == -1) {
            return;
        }
        if (length < 0) {
            continue;  // longer than any packet: dropped whole
        }
        {
            os_critical_section_scope guard(g().mutex);
            ++g().received;
        }
        take_datagram(p, bytes, length, ipv4, port);
    }
}

// Sends what waited for the peer's record. Under the platform's mutex.
void flush_delayed(platform* p)
{
    std::deque<delayed_send> still;
    for (delayed_send& d : p->delayed) {
        endpoint to;
        if (!endpoint_of(p, d.remote, true, &to)) {
            still.push_back(std::move(d));
            continue;
        }
        p->open.insert({d.remote, d.socket_name});
        send_frame(p, to, ONLINE_LOCAL_DATA, d.socket_name, d.channel, d.payload.data(),
                   static_cast<uint32_t>(d.payload.size()));
    }
    p->delayed.swap(still);
}

// ---- the layer ----

class local_sdk final : public online_sdk {
public:
    online_result initialize(const online_initialize_options& options) override
    {
        return options.api_version == ONLINE_PLATFORM_INIT_VERSION ? ONLINE_SUCCESS : ONLINE_INVALID_PARAMETERS;
    }
    void logging_set_callback(online_log_fn callback) override
    {
        os_critical_section_scope guard(g().mutex);
        g().log = callback;
    }
    void logging_set_level(int32_t, int32_t) override {}
    void shutdown() override {}

    online_platform platform_create(const online_platform_options& options) override
    {
        if (options.api_version != ONLINE_PLATFORM_CREATE_VERSION) {
            return nullptr;
        }
        std::string root;
        uint32_t bind = 0;
        {
            os_critical_section_scope guard(g().mutex);
            root = g().folder_setting;
            bind = g().settings.bind_ipv4;
        }
        if (root.empty()) {
            char runtime[1024];
            if (os_user_runtime_dir(runtime, sizeof(runtime)) < 0) {
                log_line("online: no folder for the local online layer ($XDG_RUNTIME_DIR is not set)");
                return nullptr;
            }
            root = std::string(runtime) + "/skyline-online";
        }
        if (!online_local_address_allowed(bind) || !os_make_private_folder(root.c_str())) {
            return nullptr;
        }
        for (const char* sub : {"accounts", "codes", "sessions", "presence", "invites", "p2p"}) {
            if (!os_make_private_folder((root + "/" + sub).c_str())) {
                return nullptr;
            }
        }
        auto p = std::make_unique<platform>();
        p->dir.root = root;
        p->socket = os_udp_open_address(bind, 0, SOCKET_BUFFER);
        if (p->socket == nullptr) {
            return nullptr;
        }
        p->bound_ipv4 = bind;
        platform* const raw = p.release();
        os_critical_section_scope guard(g_platforms_mutex);
        g_platforms.insert(raw);
        return raw;
    }

    void platform_tick(online_platform handle) override
    {
        platform* const p = as_platform(handle);
        if (p == nullptr) {
            return;
        }
        poll_folder(p);
        std::deque<std::function<void()>> due;
        {
            os_critical_section_scope guard(p->mutex);
            poll_socket(p);
            flush_delayed(p);
            due.swap(p->completions);
        }
        // Completions queued by these completions run in the next tick.
        for (std::function<void()>& f : due) {
            f();
        }
    }

    void platform_release(online_platform handle) override
    {
        platform* const p = as_platform(handle);
        if (p == nullptr) {
            return;
        }
        {
            os_critical_section_scope guard(g_platforms_mutex);
            g_platforms.erase(p);
        }
        if (!p->local_product.empty()) {
            folder_lock lock(p->dir);
            os_file_remove(p->dir.path("p2p", p->local_product).c_str());
        }
        os_udp_close(p->socket);
        delete p;
    }

    bool account_id_is_valid(online_account_id id) override { return account_text(id) != nullptr; }
    online_result account_id_to_string(online_account_id id, char* out, int32_t* length) override
    {
        return text_out(account_text(id), out, length);
    }
    online_account_id account_id_from_string(const char* text) override
    {
        return text != nullptr ? account_handle(text) : nullptr;
    }
    bool product_user_id_is_valid(online_product_user_id id) override { return product_text(id) != nullptr; }
    online_result product_user_id_to_string(online_product_user_id id, char* out, int32_t* length) override
    {
        return text_out(product_text(id), out, length);
    }
    online_product_user_id product_user_id_from_string(const char* text) override
    {
        return text != nullptr ? product_handle(text) : nullptr;
    }

    void auth_login(online_platform handle, const online_login_options& options, void* client_data,
                    online_login_complete complete) override
    {
        std::string account;
        run_login_call(
            handle, complete != nullptr, "auth_login", [&](platform* p) { return login(p, options, &account); },
            [&](online_result result) {
                const online_account_id id = result == ONLINE_SUCCESS ? account_handle(account) : nullptr;
                return [=] { complete(result, id, client_data); };
            });
    }

    online_auth_token* auth_copy_user_auth_token(online_platform handle, online_account_id account) override
    {
        platform* const p = as_platform(handle);
        const char* const text = account_text(account);
        if (p == nullptr || text == nullptr) {
            return nullptr;
        }
        auto found = p->tokens.find(text);
        if (found == p->tokens.end()) {
            return nullptr;
        }
        auto* copy = new auth_token_held;
        copy_text(copy->token, found->second);
        copy->view.access_token = copy->token;
        return &copy->view;
    }
    void auth_token_release(online_auth_token* token) override
    {
        if (token != nullptr) {
            auth_token_held* const copy = reinterpret_cast<auth_token_held*>(token);
            volatile char* wipe = copy->token;
            for (size_t i = 0; i < sizeof(copy->token); ++i) {
                wipe[i] = 0;
            }
            delete copy;
        }
    }

    void connect_login(online_platform handle, const online_login_options& options, void* client_data,
                       online_connect_complete complete) override
    {
        online_product_user_id product = nullptr;
        online_continuance_token continuance = nullptr;
        run_login_call(
            handle, complete != nullptr, "connect_login",
            [&](platform* p) { return connect(p, options, &product, &continuance); },
            [&](online_result result) { return [=] { complete(result, product, continuance, client_data); }; });
    }

    void connect_create_user(online_platform handle, online_continuance_token token, void* client_data,
                             online_login_complete complete) override
    {
        online_product_user_id product = nullptr;
        run_login_call(
            handle, complete != nullptr, "connect_create_user",
            [&](platform* p) { return create_user(p, token, &product); },
            [&](online_result result) { return [=] { complete(result, product, client_data); }; });
    }

    uint64_t connect_add_notify_auth_expiration(online_platform handle, void* client_data,
                                                online_notify_fn notify) override
    {
        return add_notify(handle, notify_registration{client_data, nullptr, nullptr, notify}, &platform::expirations);
    }

    online_user_info* user_info_copy(online_platform handle, online_account_id local, online_account_id target) override
    {
        platform* const p = as_platform(handle);
        const char* const local_text = account_text(local);
        const char* const target_text = account_text(target);
        if (p == nullptr || local_text == nullptr || target_text == nullptr ||
            p->logins.find(local_text) == p->logins.end()) {
            return nullptr;
        }
        // The target's login: this platform's own, else found by account id.
        std::string login;
        auto own = p->logins.find(target_text);
        if (own != p->logins.end()) {
            login = own->second;
        } else {
            for (const std::string& name : p->dir.list(p->dir.path("accounts"))) {
                online_local_record r;
                const char* id = nullptr;
                if (p->dir.read(p->dir.path("accounts", name), &r) &&
                    (id = online_local_record_get(r, "account_id")) != nullptr && std::strcmp(id, target_text) == 0) {
                    login = name;
                    break;
                }
            }
        }
        online_local_record r;
        const char* name = nullptr;
        if (login.empty() || !p->dir.read(p->dir.path("accounts", login), &r) ||
            (name = online_local_record_get(r, "display_name")) == nullptr) {
            return nullptr;
        }
        auto* copy = new user_info_held;
        copy_text(copy->name, name);
        copy->view.display_name = copy->name;
        return &copy->view;
    }
    void user_info_release(online_user_info* info) override { delete reinterpret_cast<user_info_held*>(info); }

    online_result p2p_get_nat_type(online_platform handle, online_nat_type* out) override
    {
        if (as_platform(handle) == nullptr || out == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        os_critical_section_scope guard(g().mutex);
        *out = static_cast<online_nat_type>(g().nat);
        return ONLINE_SUCCESS;
    }

    online_result p2p_get_next_packet_size(online_platform handle, online_product_user_id local,
                                           uint32_t* size) override
    {
        platform* const p = as_platform(handle);
        if (size != nullptr) {
            *size = 0;
        }
        if (p == nullptr || size == nullptr || !is_local(p, local)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        os_critical_section_scope guard(p->mutex);
        if (p->received.empty()) {
            poll_socket(p);
        }
        if (p->received.empty()) {
            return ONLINE_NOT_FOUND;
        }
        *size = static_cast<uint32_t>(p->received.front().payload.size());
        return ONLINE_SUCCESS;
    }

    online_result p2p_receive_packet(online_platform handle, online_product_user_id local, uint32_t max_bytes,
                                     void* out, online_product_user_id* peer, uint32_t* bytes) override
    {
        platform* const p = as_platform(handle);
        if (peer != nullptr) {
            *peer = nullptr;
        }
        if (bytes != nullptr) {
            *bytes = 0;
        }
        if (p == nullptr || out == nullptr || peer == nullptr || bytes == nullptr || !is_local(p, local)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        received_packet packet;
        {
            os_critical_section_scope guard(p->mutex);
            if (p->received.empty()) {
                poll_socket(p);
            }
            if (p->received.empty()) {
                return ONLINE_NOT_FOUND;
            }
            if (p->received.front().payload.size() > max_bytes) {
                return ONLINE_LIMIT_EXCEEDED;
            }
            packet = std::move(p->received.front());
            p->received.pop_front();
        }
        if (!packet.payload.empty()) {
            std::memcpy(out, packet.payload.data(), packet.payload.size());
        }
        *bytes = static_cast<uint32_t>(packet.payload.size());
        *peer = product_handle(packet.sender);
        return ONLINE_SUCCESS;
    }

    online_result p2p_send_packet(online_platform handle, const online_p2p_send_options& o) override
    {
        platform* const p = as_platform(handle);
        std::string socket_name;
        const char* const remote = product_text(o.remote_user);
        if (p == nullptr || o.api_version != ONLINE_OPTIONS_VERSION || !is_local(p, o.local_user) ||
            remote == nullptr || !socket_name_of(o.socket, &socket_name) || o.length > ONLINE_LOCAL_PAYLOAD_MAX ||
            (o.length != 0 && o.data == nullptr)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        os_critical_section_scope guard(p->mutex);
        endpoint to;
        if (!endpoint_of(p, remote, false, &to)) {
            if (!o.allow_delayed_delivery || p->delayed.size() >= DELAYED_SENDS_MAX) {
                return ONLINE_NOT_FOUND;
            }
            const uint8_t* const bytes = static_cast<const uint8_t*>(o.data);
            p->delayed.push_back({remote, socket_name, o.channel, std::vector<uint8_t>(bytes, bytes + o.length)});
            return ONLINE_SUCCESS;
        }
        if (!send_frame(p, to, ONLINE_LOCAL_DATA, socket_name, o.channel, static_cast<const uint8_t*>(o.data),
                        o.length)) {
            return online_local_address_allowed(to.ipv4) ? ONLINE_NO_CONNECTION : ONLINE_INVALID_PARAMETERS;
        }
        // Sending opens the connection on this side: the peer's packets on
        // this socket are taken without a request.
        const connection_key key{remote, socket_name};
        if (p->open.insert(key).second) {
            release_waiting(p, key);
        }
        return ONLINE_SUCCESS;
    }

    online_result platform_get_active_country_code(online_platform handle, online_account_id account, char* out,
                                                   int32_t* length) override
    {
        // The layer knows no country: "none" is its answer for every account.
        online_sdk::platform_get_active_country_code(handle, account, out, length);
        return as_platform(handle) == nullptr ? ONLINE_INVALID_PARAMETERS : ONLINE_NOT_FOUND;
    }

    uint64_t p2p_add_notify_connection_request(online_platform handle, online_product_user_id, void* client_data,
                                               online_p2p_notify_fn notify) override
    {
        const notify_registration n{client_data, notify, nullptr, nullptr};
        const uint64_t id = add_notify(handle, n, &platform::requests);
        platform* const p = as_platform(handle);
        if (id != 0 && p != nullptr) {
            // Requests that came before anyone listened (between the login
            // and this registration) are raised now, not lost.
            os_critical_section_scope guard(p->mutex);
            for (const connection_key& key : p->requested) {
                queue_p2p_notice(p, n, key);
            }
        }
        return id;
    }
    uint64_t p2p_add_notify_connection_closed(online_platform handle, online_product_user_id, void* client_data,
                                              online_p2p_notify_fn notify) override
    {
        return add_notify(handle, notify_registration{client_data, notify, nullptr, nullptr}, &platform::closings);
    }
    online_result p2p_accept_connection(online_platform handle, online_product_user_id local,
                                        online_product_user_id remote, const online_p2p_socket_id* socket) override
    {
        platform* const p = as_platform(handle);
        std::string name;
        const char* const remote_text = product_text(remote);
        online_result result = ONLINE_SUCCESS;
        if (answered("p2p_accept_connection", &result)) {
            return result;
        }
        if (p == nullptr || !is_local(p, local) || remote_text == nullptr || !socket_name_of(socket, &name)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        os_critical_section_scope guard(p->mutex);
        const connection_key key{remote_text, name};
        p->open.insert(key);
        p->requested.erase(key);
        release_waiting(p, key);
        return ONLINE_SUCCESS;
    }
    online_result p2p_close_connections(online_platform handle, online_product_user_id local,
                                        const online_p2p_socket_id* socket) override
    {
        platform* const p = as_platform(handle);
        std::string name;
        if (p == nullptr || !is_local(p, local) || !socket_name_of(socket, &name)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        os_critical_section_scope guard(p->mutex);
        std::set<std::string> peers;
        for (const connection_key& k : p->open) {
            if (k.second == name) {
                peers.insert(k.first);
            }
        }
        for (const connection_key& k : p->requested) {
            if (k.second == name) {
                peers.insert(k.first);
            }
        }
        for (const std::string& peer : peers) {
            const connection_key key{peer, name};
            p->open.erase(key);
            p->requested.erase(key);
            drop_waiting(p, key);
            endpoint to;
            if (endpoint_of(p, peer, false, &to)) {
                send_frame(p, to, ONLINE_LOCAL_CLOSE, name, 0, nullptr, 0);
            }
        }
        // Packets already taken from a closed connection are dropped too.
        std::deque<received_packet> kept;
        for (received_packet& r : p->received) {
            if (r.socket_name != name || peers.count(r.sender) == 0) {
                kept.push_back(std::move(r));
            }
        }
        p->received.swap(kept);
        return ONLINE_SUCCESS;
    }

    // ---- sessions ----

    online_result sessions_create_modification(online_platform handle, const online_create_session_options& o,
                                               online_session_modification* out) override
    {
        *out = nullptr;
        platform* const p = as_platform(handle);
        online_result result = ONLINE_SUCCESS;
        if (answered("sessions_create_modification", &result)) {
            return result;
        }
        if (p == nullptr || o.api_version != ONLINE_OPTIONS_VERSION || !online_local_name_valid(o.session_name) ||
            o.bucket_id == nullptr || strnlen(o.bucket_id, ONLINE_LOCAL_VALUE_MAX + 1) > ONLINE_LOCAL_VALUE_MAX ||
            o.max_players == 0 || o.max_players > 64) {
            return ONLINE_INVALID_PARAMETERS;
        }
        if (!is_local(p, o.local_user)) {
            return ONLINE_INVALID_USER;
        }
        online_local_record r;
        if (p->dir.read(p->dir.path("sessions", p->local_product, o.session_name), &r)) {
            return ONLINE_SESSION_ALREADY_EXISTS;
        }
        auto* m = new modification;
        m->session.owner = p->local_product;
        m->session.name = o.session_name;
        m->session.bucket = o.bucket_id;
        m->session.max_players = o.max_players;
        *out = m;
        return ONLINE_SUCCESS;
    }

    online_result sessions_update_modification(online_platform handle, const char* session_name,
                                               online_session_modification* out) override
    {
        *out = nullptr;
        platform* const p = as_platform(handle);
        if (p == nullptr || !online_local_name_valid(session_name)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        if (p->local_product.empty()) {
            return ONLINE_INVALID_USER;
        }
        session_state s;
        if (!read_session(p, p->local_product, session_name, &s)) {
            return ONLINE_NOT_FOUND;
        }
        auto* m = new modification;
        m->update = true;
        m->session = s;
        *out = m;
        return ONLINE_SUCCESS;
    }

    online_result session_modification_set_permission_level(online_session_modification handle, int32_t level) override
    {
        if (handle == nullptr || level < ONLINE_PERMISSION_PUBLIC || level > ONLINE_PERMISSION_INVITE_ONLY) {
            return ONLINE_INVALID_PARAMETERS;
        }
        static_cast<modification*>(handle)->session.permission = level;
        return ONLINE_SUCCESS;
    }
    online_result session_modification_set_join_in_progress(online_session_modification handle, bool allowed) override
    {
        if (handle == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        static_cast<modification*>(handle)->session.join_in_progress = allowed;
        return ONLINE_SUCCESS;
    }
    online_result session_modification_add_attribute(online_session_modification handle,
                                                     const online_session_attribute& a) override
    {
        if (handle == nullptr || a.key == nullptr || !attribute_key_valid(a.key) ||
            (a.kind != ONLINE_ATTRIBUTE_BOOL && a.kind != ONLINE_ATTRIBUTE_TEXT) ||
            (a.kind == ONLINE_ATTRIBUTE_TEXT && a.as_text == nullptr)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        attribute added;
        added.key = a.key;
        added.kind = a.kind;
        added.as_bool = a.as_bool;
        added.as_text = a.kind == ONLINE_ATTRIBUTE_TEXT ? a.as_text : "";
        added.advertised = a.advertised;
        // The whole attribute must fit one record value.
        if (attribute_text(added).size() > ONLINE_LOCAL_VALUE_MAX) {
            return ONLINE_INVALID_PARAMETERS;
        }
        std::vector<attribute>& list = static_cast<modification*>(handle)->session.attributes;
        for (attribute& existing : list) {
            if (existing.key == added.key) {
                existing = added;
                return ONLINE_SUCCESS;
            }
        }
        if (list.size() == ATTRIBUTES_MAX) {
            return ONLINE_LIMIT_EXCEEDED;
        }
        list.push_back(added);
        return ONLINE_SUCCESS;
    }
    void session_modification_release(online_session_modification handle) override
    {
        delete static_cast<modification*>(handle);
    }

    online_result sessions_update_session(online_platform handle, online_session_modification m, void* client_data,
                                          online_complete_fn complete) override
    {
        platform* const p = as_platform(handle);
        if (p == nullptr || m == nullptr || complete == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        std::string id;
        if (!answered("sessions_update_session", &result)) {
            session_state s = static_cast<modification*>(m)->session;
            const bool update = static_cast<modification*>(m)->update;
            folder_lock lock(p->dir);
            session_state current;
            const bool exists = read_session(p, s.owner, s.name, &current);
            if (!lock.held() || s.owner != p->local_product) {
                result = ONLINE_INVALID_USER;
            } else if (update != exists) {
                result = update ? ONLINE_NOT_FOUND : ONLINE_SESSION_ALREADY_EXISTS;
            } else {
                if (update) {
                    // Players and invitations belong to the session, not to
                    // the modification taken before they changed.
                    s.players = current.players;
                    s.invites = current.invites;
                } else {
                    s.id = random_hex(16);
                }
                online_local_record r;
                result = !s.id.empty() && session_to_record(s, &r) &&
                                 p->dir.write(p->dir.path("sessions", s.owner, s.name), r)
                             ? ONLINE_SUCCESS
                             : ONLINE_LIMIT_EXCEEDED;
                id = s.id;
            }
        }
        p->queue([=] { complete(result, result == ONLINE_SUCCESS ? id.c_str() : nullptr, client_data); });
        return ONLINE_SUCCESS;
    }

    online_result sessions_destroy_session(online_platform handle, const char* session_name, void* client_data,
                                           online_complete_fn complete) override
    {
        platform* const p = as_platform(handle);
        if (p == nullptr || complete == nullptr || !online_local_name_valid(session_name)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (!answered("sessions_destroy_session", &result)) {
            if (p->local_product.empty()) {
                result = ONLINE_INVALID_USER;
            } else {
                folder_lock lock(p->dir);
                const std::string path = p->dir.path("sessions", p->local_product, session_name);
                online_local_record r;
                result = !p->dir.read(path, &r)
                             ? ONLINE_NOT_FOUND
                             : (os_file_remove(path.c_str()) ? ONLINE_SUCCESS : ONLINE_NO_CONNECTION);
            }
        }
        p->queue([=] { complete(result, nullptr, client_data); });
        return ONLINE_SUCCESS;
    }

    online_result sessions_join_session(online_platform handle, const char* session_name, online_session_details d,
                                        online_product_user_id local, void* client_data,
                                        online_complete_fn complete) override
    {
        platform* const p = as_platform(handle);
        if (p == nullptr || complete == nullptr || !online_local_name_valid(session_name) || !kept(p, d)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (!answered("sessions_join_session", &result)) {
            const session_state& found = static_cast<details*>(d)->session;
            session_state now;
            if (!is_local(p, local)) {
                result = ONLINE_INVALID_USER;
            } else if (!read_session(p, found.owner, found.name, &now) || now.id != found.id) {
                result = ONLINE_NOT_FOUND;
            }
        }
        p->queue([=] { complete(result, nullptr, client_data); });
        return ONLINE_SUCCESS;
    }

    online_result sessions_register_player(online_platform handle, const char* session_name,
                                           online_product_user_id player, void* client_data,
                                           online_complete_fn complete) override
    {
        return edit_players(handle, session_name, player, true, client_data, complete);
    }
    online_result sessions_unregister_player(online_platform handle, const char* session_name,
                                             online_product_user_id player, void* client_data,
                                             online_complete_fn complete) override
    {
        return edit_players(handle, session_name, player, false, client_data, complete);
    }

    online_result sessions_send_invite(online_platform handle, const char* session_name, online_product_user_id local,
                                       online_product_user_id target, void* client_data,
                                       online_complete_fn complete) override
    {
        platform* const p = as_platform(handle);
        const char* const target_text = product_text(target);
        if (p == nullptr || !online_local_name_valid(session_name) || target_text == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (!answered("sessions_send_invite", &result)) {
            if (!is_local(p, local)) {
                result = ONLINE_INVALID_USER;
            } else {
                folder_lock lock(p->dir);
                session_state s;
                if (!lock.held() || !read_session(p, p->local_product, session_name, &s)) {
                    result = ONLINE_NOT_FOUND;
                } else {
                    if (std::find(s.invites.begin(), s.invites.end(), target_text) == s.invites.end()) {
                        if (s.invites.size() == INVITES_KEPT) {
                            s.invites.erase(s.invites.begin());
                        }
                        s.invites.emplace_back(target_text);
                    }
                    online_local_record sr;
                    online_local_record ir;
                    const std::string name = random_hex(8);
                    result = !name.empty() && session_to_record(s, &sr) &&
                                     p->dir.write(p->dir.path("sessions", s.owner, s.name), sr) &&
                                     online_local_record_set(&ir, "inviter", p->local_product.c_str()) &&
                                     online_local_record_set(&ir, "session", session_name) &&
                                     os_make_private_folder(p->dir.path("invites", target_text).c_str()) &&
                                     p->dir.write(p->dir.path("invites", target_text, name), ir)
                                 ? ONLINE_SUCCESS
                                 : ONLINE_NO_CONNECTION;
                }
            }
        }
        if (complete != nullptr) {
            p->queue([=] { complete(result, nullptr, client_data); });
        }
        return ONLINE_SUCCESS;
    }

    uint64_t sessions_add_notify_invite_received(online_platform handle, void* client_data,
                                                 online_invite_fn notify) override
    {
        return add_notify(handle, notify_registration{client_data, nullptr, notify, nullptr}, &platform::invites);
    }

    // ---- search ----

    online_result sessions_create_search(online_platform handle, uint32_t max_results,
                                         online_session_search* out) override
    {
        *out = nullptr;
        if (as_platform(handle) == nullptr || max_results == 0 || max_results > 200) {
            return ONLINE_INVALID_PARAMETERS;
        }
        auto* s = new search;
        s->max_results = max_results;
        *out = s;
        return ONLINE_SUCCESS;
    }
    online_result session_search_set_parameter(online_session_search handle, const char* key,
                                               const char* value) override
    {
        if (handle == nullptr || key == nullptr || value == nullptr || !attribute_key_valid(key) ||
            strnlen(value, ONLINE_LOCAL_VALUE_MAX + 1) > ONLINE_LOCAL_VALUE_MAX) {
            return ONLINE_INVALID_PARAMETERS;
        }
        static_cast<search*>(handle)->parameters.emplace_back(key, value);
        return ONLINE_SUCCESS;
    }
    online_result session_search_find(online_session_search handle, online_product_user_id local, void* client_data,
                                      online_complete_fn complete) override
    {
        search* const s = static_cast<search*>(handle);
        platform* const p = find_platform_of(local);
        if (s == nullptr || complete == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (p == nullptr) {
            return ONLINE_INVALID_USER;
        }
        s->results.clear();
        if (!answered("session_search_find", &result)) {
            for (const std::string& owner : p->dir.list(p->dir.path("sessions"))) {
                for (const std::string& name : p->dir.list(p->dir.path("sessions", owner))) {
                    session_state found;
                    if (s->results.size() < s->max_results && hex_id_valid(owner.c_str()) &&
                        read_session(p, owner, name, &found) && matches(found, s->parameters)) {
                        s->results.push_back(found);
                    }
                }
            }
        }
        p->queue([=] { complete(result, nullptr, client_data); });
        return ONLINE_SUCCESS;
    }
    uint32_t session_search_result_count(online_session_search handle) override
    {
        return handle != nullptr ? static_cast<uint32_t>(static_cast<search*>(handle)->results.size()) : 0;
    }
    online_result session_search_copy_result(online_session_search handle, uint32_t index,
                                             online_session_details* out) override
    {
        *out = nullptr;
        search* const s = static_cast<search*>(handle);
        if (s == nullptr || index >= s->results.size()) {
            return ONLINE_NOT_FOUND;
        }
        auto d = std::make_unique<details>();
        d->session = s->results[index];
        d->info.session_id = d->session.id.c_str();
        d->info.permission_level = d->session.permission;
        d->info.join_in_progress = d->session.join_in_progress;
        os_critical_section_scope guard(g().mutex);
        g_details.insert(d.get());
        *out = d.release();
        return ONLINE_SUCCESS;
    }
    void session_search_release(online_session_search handle) override { delete static_cast<search*>(handle); }
    online_result session_details_copy_info(online_session_details d, online_session_info** out) override
    {
        *out = nullptr;
        if (!details_known(d)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        auto* info = new online_session_info(static_cast<details*>(d)->info);
        *out = info;
        return ONLINE_SUCCESS;
    }
    void session_info_release(online_session_info* info) override { delete info; }
    uint32_t session_details_attribute_count(online_session_details d) override
    {
        return details_known(d) ? static_cast<uint32_t>(static_cast<details*>(d)->session.attributes.size()) : 0;
    }
    online_result session_details_copy_attribute(online_session_details d, uint32_t index,
                                                 online_session_attribute** out) override
    {
        *out = nullptr;
        if (!details_known(d) || index >= static_cast<details*>(d)->session.attributes.size()) {
            return ONLINE_NOT_FOUND;
        }
        const attribute& a = static_cast<details*>(d)->session.attributes[index];
        auto* copy = new copied_attribute;
        copy_text(copy->key, a.key);
        copy_text(copy->text, a.as_text);
        copy->view.key = copy->key;
        copy->view.kind = a.kind;
        copy->view.as_bool = a.as_bool;
        copy->view.as_text = copy->text;
        copy->view.advertised = a.advertised;
        *out = &copy->view;
        return ONLINE_SUCCESS;
    }
    void session_attribute_release(online_session_attribute* a) override
    {
        delete reinterpret_cast<copied_attribute*>(a);
    }
    void session_details_release(online_session_details d) override
    {
        {
            os_critical_section_scope guard(g().mutex);
            if (d == nullptr || g_details.erase(static_cast<details*>(d)) == 0) {
                return;
            }
        }
        delete static_cast<details*>(d);
    }

    // ---- presence ----

    online_result presence_create_modification(online_platform handle, online_account_id local,
                                               online_presence_modification* out) override
    {
        *out = nullptr;
        platform* const p = as_platform(handle);
        const char* const text = account_text(local);
        if (p == nullptr || text == nullptr || p->logins.find(text) == p->logins.end()) {
            return ONLINE_INVALID_USER;
        }
        *out = new presence_edit;
        return ONLINE_SUCCESS;
    }
    online_result presence_modification_set_data(online_presence_modification m, const char* key,
                                                 const char* value) override
    {
        online_local_record probe;
        if (m == nullptr || key == nullptr || value == nullptr || !online_local_record_set(&probe, key, value)) {
            return ONLINE_INVALID_PARAMETERS;
        }
        static_cast<presence_edit*>(m)->set.emplace_back(key, value);
        return ONLINE_SUCCESS;
    }
    online_result presence_modification_delete_data(online_presence_modification m, const char* key) override
    {
        online_local_record probe;
        if (m == nullptr || key == nullptr || !online_local_record_set(&probe, key, "")) {
            return ONLINE_INVALID_PARAMETERS;
        }
        static_cast<presence_edit*>(m)->removed.emplace_back(key);
        return ONLINE_SUCCESS;
    }
    void presence_modification_release(online_presence_modification m) override
    {
        delete static_cast<presence_edit*>(m);
    }
    online_result presence_set(online_platform handle, online_account_id local, online_presence_modification m,
                               void* client_data, online_complete_fn complete) override
    {
        platform* const p = as_platform(handle);
        const char* const text = account_text(local);
        if (p == nullptr || m == nullptr || complete == nullptr || text == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (!answered("presence_set", &result)) {
            result = write_presence(p, text, *static_cast<presence_edit*>(m));
        }
        p->queue([=] { complete(result, nullptr, client_data); });
        return ONLINE_SUCCESS;
    }
    uint64_t presence_add_notify_changed(online_platform handle, void* client_data, online_notify_fn notify) override
    {
        return add_notify(handle, notify_registration{client_data, nullptr, nullptr, notify},
                          &platform::presence_changes);
    }

    std::set<details*> g_details;

private:
    static online_result text_out(const char* text, char* out, int32_t* length)
    {
        if (out == nullptr || length == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        if (text == nullptr) {
            if (*length > 0) {
                out[0] = 0;
            }
            return ONLINE_INVALID_PARAMETERS;
        }
        const int32_t need = static_cast<int32_t>(std::strlen(text)) + 1;
        if (need > *length) {
            return ONLINE_LIMIT_EXCEEDED;
        }
        std::memcpy(out, text, static_cast<size_t>(need));
        *length = need;
        return ONLINE_SUCCESS;
    }

    static bool is_local(platform* p, online_product_user_id id)
    {
        const char* const text = product_text(id);
        return text != nullptr && !p->local_product.empty() && p->local_product == text;
    }

    static platform* find_platform_of(online_product_user_id local)
    {
        const char* const text = product_text(local);
        os_critical_section_scope guard(g_platforms_mutex);
        for (platform* p : g_platforms) {
            if (text != nullptr && p->local_product == text) {
                return p;
            }
        }
        return nullptr;
    }

    bool details_known(online_session_details d)
    {
        os_critical_section_scope guard(g().mutex);
        return d != nullptr && g_details.count(static_cast<details*>(d)) != 0;
    }
    bool kept(platform*, online_session_details d) { return details_known(d); }

    static uint64_t add_notify(online_platform handle, const notify_registration& n,
                               std::vector<notify_registration> platform::*list)
    {
        platform* const p = as_platform(handle);
        if (p == nullptr || (n.p2p == nullptr && n.invite == nullptr && n.plain == nullptr)) {
            return 0;
        }
        os_critical_section_scope guard(p->mutex);
        (p->*list).push_back(n);
        static uint64_t next = 0;
        return ++next;
    }

    // Moves the packets that waited for the connection to be accepted.
    // Under the platform's mutex.
    static void release_waiting(platform* p, const connection_key& key)
    {
        auto found = p->waiting.find(key);
        if (found == p->waiting.end()) {
            return;
        }
        for (received_packet& r : found->second) {
            if (p->received.size() < RECEIVED_MAX) {
                p->received.push_back(std::move(r));
            }
        }
        drop_waiting(p, key);
    }

    static bool read_session(platform* p, const std::string& owner, const std::string& name, session_state* out)
    {
        online_local_record r;
        session_state s;
        if (!online_local_name_valid(owner.c_str()) || !online_local_name_valid(name.c_str()) ||
            !p->dir.read(p->dir.path("sessions", owner, name), &r) || !session_from_record(r, &s)) {
            return false;
        }
        s.owner = owner;
        s.name = name;
        *out = s;
        return true;
    }

    static bool matches(const session_state& s, const std::vector<std::pair<std::string, std::string>>& parameters)
    {
        for (const auto& [key, value] : parameters) {
            bool found = false;
            for (const attribute& a : s.attributes) {
                found =
                    found || (a.key == key && a.advertised && a.kind == ONLINE_ATTRIBUTE_TEXT && a.as_text == value);
            }
            if (!found) {
                return false;
            }
        }
        return true;
    }

    online_result edit_players(online_platform handle, const char* session_name, online_product_user_id player,
                               bool add, void* client_data, online_complete_fn complete)
    {
        platform* const p = as_platform(handle);
        const char* const player_text = product_text(player);
        if (p == nullptr || !online_local_name_valid(session_name) || player_text == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        online_result result = ONLINE_SUCCESS;
        if (!answered(add ? "sessions_register_player" : "sessions_unregister_player", &result)) {
            folder_lock lock(p->dir);
            session_state s;
            if (p->local_product.empty() || !lock.held() || !read_session(p, p->local_product, session_name, &s)) {
                result = ONLINE_NOT_FOUND;
            } else {
                auto at = std::find(s.players.begin(), s.players.end(), player_text);
                if (add && at == s.players.end()) {
                    if (s.players.size() == std::min<size_t>(s.max_players, PLAYERS_MAX)) {
                        result = ONLINE_LIMIT_EXCEEDED;
                    } else {
                        s.players.emplace_back(player_text);
                    }
                } else if (!add && at != s.players.end()) {
                    s.players.erase(at);
                }
                online_local_record r;
                if (result == ONLINE_SUCCESS &&
                    (!session_to_record(s, &r) || !p->dir.write(p->dir.path("sessions", s.owner, s.name), r))) {
                    result = ONLINE_NO_CONNECTION;
                }
            }
        }
        if (complete != nullptr) {
            p->queue([=] { complete(result, nullptr, client_data); });
        }
        return ONLINE_SUCCESS;
    }

    static online_result write_presence(platform* p, const char* account, const presence_edit& edit)
    {
        folder_lock lock(p->dir);
        if (!lock.held()) {
            return ONLINE_NO_CONNECTION;
        }
        const std::string path = p->dir.path("presence", account);
        online_local_record current;
        if (!p->dir.read(path, &current)) {
            current = online_local_record{};
        }
        online_local_record next;
        for (uint32_t i = 0; i < current.count; ++i) {
            const std::string key = current.fields[i].key;
            bool dropped = std::find(edit.removed.begin(), edit.removed.end(), key) != edit.removed.end();
            for (const auto& kv : edit.set) {
                dropped = dropped || kv.first == key;
            }
            if (!dropped) {
                online_local_record_set(&next, current.fields[i].key, current.fields[i].value);
            }
        }
        for (const auto& [key, value] : edit.set) {
            if (!online_local_record_set(&next, key.c_str(), value.c_str())) {
                return ONLINE_LIMIT_EXCEEDED;
            }
        }
        return p->dir.write(path, next) ? ONLINE_SUCCESS : ONLINE_NO_CONNECTION;
    }

    // Raises invitations addressed to the local user (each once, then the
    // record goes) and a change of anyone's presence.
    void poll_folder(platform* p)
    {
        std::vector<notify_registration> invites;
        std::vector<notify_registration> changes;
        std::vector<notify_registration> expirations;
        {
            os_critical_section_scope guard(p->mutex);
            invites = p->invites;
            changes = p->presence_changes;
        }
        if (!p->local_product.empty() && !invites.empty()) {
            const std::string box = p->dir.path("invites", p->local_product);
            for (const std::string& name : p->dir.list(box)) {
                online_local_record r;
                const std::string path = box + "/" + name;
                bool ok = false;
                {
                    folder_lock lock(p->dir);
                    ok = p->dir.read(path, &r);
                    os_file_remove(path.c_str());
                }
                const char* const inviter = online_local_record_get(r, "inviter");
                if (!ok || !hex_id_valid(inviter)) {
                    continue;
                }
                const std::string local = p->local_product;
                const std::string from = inviter;
                for (const notify_registration& n : invites) {
                    p->queue(
                        [n, local, from] { n.invite(n.client_data, product_handle(local), product_handle(from)); });
                }
            }
        }
        if (!changes.empty()) {
            std::string seen;
            for (const std::string& name : p->dir.list(p->dir.path("presence"))) {
                online_local_record r;
                char text[ONLINE_LOCAL_RECORD_MAX];
                if (p->dir.read(p->dir.path("presence", name), &r)) {
                    seen += name + ":" + std::string(text, online_local_record_write(r, text, sizeof(text)));
                }
            }
            if (seen != p->presence_seen) {
                p->presence_seen = seen;
                for (const notify_registration& n : changes) {
                    p->queue([n] { n.plain(n.client_data); });
                }
            }
        }
    }

    online_result login(platform* p, const online_login_options& o, std::string* account)
    {
        if (o.api_version != ONLINE_OPTIONS_VERSION || o.id == nullptr || o.token == nullptr || o.token[0] == 0) {
            return ONLINE_INVALID_PARAMETERS;
        }
        std::string name;
        folder_lock lock(p->dir);
        if (!lock.held()) {
            return ONLINE_NO_CONNECTION;
        }
        if (o.credential_type == ONLINE_CREDENTIALS_EXCHANGE_CODE) {
            // A code is good once: its record goes before the login is used.
            const std::string path = p->dir.path("codes", sha256_hex(o.token));
            online_local_record code;
            const bool found = p->dir.read(path, &code);
            os_file_remove(path.c_str());
            const char* const login = found ? online_local_record_get(code, "login") : nullptr;
            if (login == nullptr || !online_local_name_valid(login)) {
                return ONLINE_INVALID_CREDENTIALS;
            }
            name = login;
        } else if (o.credential_type == ONLINE_CREDENTIALS_DEVELOPER) {
            if (!online_local_name_valid(o.id)) {
                return ONLINE_INVALID_PARAMETERS;
            }
            name = o.id;
        } else {
            return ONLINE_INVALID_PARAMETERS;
        }
        const std::string path = p->dir.path("accounts", name);
        online_local_record r;
        if (!p->dir.read(path, &r)) {
            if (o.credential_type != ONLINE_CREDENTIALS_DEVELOPER) {
                return ONLINE_INVALID_CREDENTIALS;
            }
            // A developer login makes its account on first use.
            const std::string salt = random_hex(16);
            const std::string id = random_hex(16);
            if (salt.empty() || id.empty() || !online_local_record_set(&r, "account_id", id.c_str()) ||
                !online_local_record_set(&r, "product_user_id", "") ||
                !online_local_record_set(&r, "display_name", name.c_str()) ||
                !online_local_record_set(&r, "salt", salt.c_str()) ||
                !online_local_record_set(&r, "salt_token_sha256", sha256_hex(salt + o.token).c_str()) ||
                !p->dir.write(path, r)) {
                return ONLINE_NO_CONNECTION;
            }
        } else if (o.credential_type == ONLINE_CREDENTIALS_DEVELOPER) {
            const char* const salt = online_local_record_get(r, "salt");
            const char* const hash = online_local_record_get(r, "salt_token_sha256");
            if (salt == nullptr || hash == nullptr || !same_secret(sha256_hex(std::string(salt) + o.token), hash)) {
                return ONLINE_INVALID_CREDENTIALS;
            }
        }
        const char* const id = online_local_record_get(r, "account_id");
        if (!hex_id_valid(id)) {
            return ONLINE_INVALID_CREDENTIALS;
        }
        const std::string token = random_hex(16);
        if (token.empty()) {
            return ONLINE_NO_CONNECTION;
        }
        *account = id;
        p->tokens[id] = token;
        p->logins[id] = name;
        return ONLINE_SUCCESS;
    }

    online_result connect(platform* p, const online_login_options& o, online_product_user_id* product,
                          online_continuance_token* continuance)
    {
        if (o.api_version != ONLINE_OPTIONS_VERSION || o.credential_type != ONLINE_CREDENTIALS_ACCOUNT_TOKEN ||
            o.token == nullptr) {
            return ONLINE_INVALID_PARAMETERS;
        }
        std::string account;
        for (const auto& [id, token] : p->tokens) {
            if (same_secret(token, o.token)) {
                account = id;
            }
        }
        if (account.empty()) {
            return ONLINE_INVALID_CREDENTIALS;
        }
        const std::string& login = p->logins[account];
        online_local_record r;
        if (!p->dir.read(p->dir.path("accounts", login), &r)) {
            return ONLINE_INVALID_CREDENTIALS;
        }
        const char* const existing = online_local_record_get(r, "product_user_id");
        if (existing == nullptr || existing[0] == 0) {
            auto token = std::make_unique<online_continuance_token_rec>();
            *continuance = token.get();
            p->continuance[std::to_string(reinterpret_cast<uintptr_t>(token.get()))] = login;
            p->continuance_handles.push_back(std::move(token));
            return ONLINE_INVALID_USER;
        }
        if (!hex_id_valid(existing)) {
            return ONLINE_INVALID_CREDENTIALS;
        }
        return logged_in(p, existing, product);
    }

    online_result create_user(platform* p, online_continuance_token token, online_product_user_id* product)
    {
        auto found = p->continuance.find(std::to_string(reinterpret_cast<uintptr_t>(token)));
        if (token == nullptr || found == p->continuance.end()) {
            return ONLINE_INVALID_PARAMETERS;
        }
        const std::string login = found->second;
        p->continuance.erase(found);
        std::string id;
        {
            folder_lock lock(p->dir);
            const std::string path = p->dir.path("accounts", login);
            online_local_record r;
            if (!lock.held() || !p->dir.read(path, &r)) {
                return ONLINE_INVALID_CREDENTIALS;
            }
            const char* const existing = online_local_record_get(r, "product_user_id");
            id = existing != nullptr && hex_id_valid(existing) ? existing : random_hex(16);
            online_local_record next;
            for (uint32_t i = 0; i < r.count; ++i) {
                const bool product_field = std::strcmp(r.fields[i].key, "product_user_id") == 0;
                online_local_record_set(&next, r.fields[i].key, product_field ? id.c_str() : r.fields[i].value);
            }
            if (id.empty() || !p->dir.write(path, next)) {
                return ONLINE_NO_CONNECTION;
            }
        }
        return logged_in(p, id, product);
    }

    // The product user is this platform's now: its socket is registered
    // under that id.
    online_result logged_in(platform* p, const std::string& id, online_product_user_id* product)
    {
        online_local_record r;
        const std::string nonce = random_hex(8);
        folder_lock lock(p->dir);
        if (!lock.held() || nonce.empty() ||
            !online_local_record_set(&r, "address", ipv4_text(p->bound_ipv4).c_str()) ||
            !online_local_record_set(&r, "port", std::to_string(os_udp_local_port(p->socket)).c_str()) ||
            !online_local_record_set(&r, "pid", std::to_string(os_process_id()).c_str()) ||
            !online_local_record_set(&r, "nonce", nonce.c_str()) || !p->dir.write(p->dir.path("p2p", id), r)) {
            return ONLINE_NO_CONNECTION;
        }
        if (!p->local_product.empty() && p->local_product != id) {
            os_file_remove(p->dir.path("p2p", p->local_product).c_str());
        }
        {
            os_critical_section_scope guard(p->mutex);
            p->local_product = id;
        }
        *product = product_handle(id);
        return ONLINE_SUCCESS;
    }
};

local_sdk g_local;

}  // namespace

online_sdk* online_sdk_local()
{
    return &g_local;
}

void online_local_settings_set(const online_local_settings& settings)
{
    os_critical_section_scope guard(g().mutex);
    g().settings = settings;
    g().folder_setting = settings.folder != nullptr ? settings.folder : "";
}

bool online_local_address_allowed(uint32_t ipv4)
{
    return (ipv4 >> 24) == 127 || (ipv4 >> 24) == 10 || (ipv4 >> 20) == 0xAC1 || (ipv4 >> 16) == 0xC0A8 ||
           (ipv4 >> 16) == 0xA9FE;
}

bool online_local_add_exchange_code(const char* login, const char* code)
{
    std::string root;
    {
        os_critical_section_scope guard(g().mutex);
        root = g().folder_setting;
    }
    if (root.empty() || !online_local_name_valid(login) || code == nullptr || code[0] == 0) {
        return false;
    }
    folder f;
    f.root = root;
    if (!os_make_private_folder(f.path("codes").c_str())) {
        return false;
    }
    folder_lock lock(f);
    online_local_record account;
    online_local_record r;
    return lock.held() && f.read(f.path("accounts", login), &account) && online_local_record_set(&r, "login", login) &&
           f.write(f.path("codes", sha256_hex(code)), r);
}

void online_local_force_auth_expiration(online_platform_rec* handle)
{
    platform* const p = as_platform(handle);
    if (p == nullptr) {
        return;
    }
    os_critical_section_scope guard(p->mutex);
    for (const notify_registration& n : p->expirations) {
        p->completions.push_back([n] { n.plain(n.client_data); });
    }
}

void online_local_set_nat_type(int32_t type)
{
    os_critical_section_scope guard(g().mutex);
    g().nat = type;
}

void online_local_answer(const char* operation, int32_t result, uint32_t times)
{
    os_critical_section_scope guard(g().mutex);
    if (times == 0 || operation == nullptr) {
        g().answers.clear();
        return;
    }
    g().answers[operation] = {result, times};
}

uint32_t online_local_refused_sends()
{
    os_critical_section_scope guard(g().mutex);
    return g().refused;
}
uint32_t online_local_datagrams_sent()
{
    os_critical_section_scope guard(g().mutex);
    return g().sent;
}
uint32_t online_local_datagrams_received()
{
    os_critical_section_scope guard(g().mutex);
    return g().received;
}

void online_local_poll(online_platform_rec* handle)
{
    platform* const p = as_platform(handle);
    if (p != nullptr) {
        os_critical_section_scope guard(p->mutex);
        poll_socket(p);
    }
}
