// The telemetry manager, its process-wide settings, the endpoint rule and
// the shared handshake schema.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/telemetry/telemetry.h"
#include "tkonline/text/dformat.h"

namespace tk::telemetry {

using utilities::DAllocator;
using utilities::DMemoryHandle;

namespace {

struct ProcessSettings {
    os_critical_section Mutex;
    char Endpoint[kMaxEndpointLength + 1] = {};
    char SpoolFolder[1024] = {};
};

ProcessSettings& Process()
{
    static ProcessSettings settings;
    return settings;
}

}  // namespace

bool IsValidEndpoint(const char* text)
{
    constexpr char kScheme[] = "https://";
    if (text == nullptr || std::strncmp(text, kScheme, sizeof kScheme - 1) != 0) {
        return false;
    }
    const size_t length = std::strlen(text);
    if (length > kMaxEndpointLength) {
        return false;
    }
    const char* const host = text + sizeof kScheme - 1;
    const char* at = host;
    // Host: letters, digits, '-' and '.', or a bracketed IPv6 address. No
    // '/', '?', '#' or '@' may follow anywhere.
    if (*at == '[') {
        ++at;
        while ((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f') || (*at >= 'A' && *at <= 'F') || *at == ':' ||
               *at == '.') {
            ++at;
        }
        if (*at != ']' || at == host + 1) {
            return false;
        }
        ++at;
    } else {
        while ((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z') || *at == '-' ||
               *at == '.') {
            ++at;
        }
        if (at == host || host[0] == '.' || host[0] == '-' || at[-1] == '.') {
            return false;
        }
    }
    if (*at == 0) {
        return true;
    }
    if (*at != ':') {
        return false;
    }
    ++at;
    uint32_t port = 0;
    uint32_t digits = 0;
    while (*at >= '0' && *at <= '9' && digits < 6) {
        port = port * 10 + static_cast<uint32_t>(*at - '0');
        ++digits;
        ++at;
    }
    return *at == 0 && digits > 0 && port >= 1 && port <= 65535;
}

void SetTelemetryEndpoint(const char* endpoint)
{
    ProcessSettings& process = Process();
    os_critical_section_scope lock(process.Mutex);
    std::snprintf(process.Endpoint, sizeof process.Endpoint, "%s", endpoint ? endpoint : "");
}

void SetTelemetrySpoolFolder(const char* folder)
{
    ProcessSettings& process = Process();
    os_critical_section_scope lock(process.Mutex);
    std::snprintf(process.SpoolFolder, sizeof process.SpoolFolder, "%s", folder ? folder : "");
}

void TelemetrySpoolFolder(char* out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    out[0] = 0;
    {
        ProcessSettings& process = Process();
        os_critical_section_scope lock(process.Mutex);
        if (process.SpoolFolder[0] != 0) {
            std::snprintf(out, size, "%s", process.SpoolFolder);
            return;
        }
    }
    char config[1024];
    const int64_t length = os_user_config_dir(config, sizeof config);
    if (length > 0 && static_cast<size_t>(length) < sizeof config) {
        std::snprintf(out, size, "%s/skyline/telemetry", config);
    }
}

TelemetrySettings::TelemetrySettings()
{
    ProcessSettings& process = Process();
    os_critical_section_scope lock(process.Mutex);
    std::memcpy(Endpoint, process.Endpoint, sizeof Endpoint);
}

bool TelemetrySocket::Close()
{
    // The platform's socket layer is never started here (the game's
    // WinsockStarted stays 0), so there is never a socket to close.
    return false;
}

// ---- the manager ----

TelemetryManager& GetTelemetryManager()
{
    // Built after the allocator, so it is torn down first.
    (void)DAllocator::Get();
    static TelemetryManager manager;
    return manager;
}

size_t TelemetryManager::RequiredMemorySize() const
{
    return DAllocator::Get().RequiredMemorySize();
}

bool TelemetryManager::InitializeMemory(void* memory)
{
    return DAllocator::Get().InitializeMemory(memory);
}

bool TelemetryManager::IsMemoryInitialized()
{
    return DAllocator::Get().IsMemoryInitialized();
}

void TelemetryManager::SetAssertHandler(core::AssertHandler handler)
{
    core::SetAssertHandler(handler);
}

void TelemetryManager::SetLogHandler(core::LogHandler handler)
{
    core::SetLogHandler(handler);
}

TelemetryHandle* TelemetryManager::CreateClient()
{
    os_critical_section_scope lock(m_mutex);
    if (!DAllocator::Get().IsMemoryInitialized() || m_alive != 0 || m_slot.id != 0) {
        return nullptr;
    }
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, sizeof(TelemetryClient));
    if (!block.IsValid()) {
        return nullptr;
    }
    TelemetryClient* const client = new (block.Get()) TelemetryClient();
    ++m_created;
    m_slot.client = client;
    m_slot.id = m_created;
    ++m_alive;
    return &m_slot;
}

bool TelemetryManager::ReleaseClient(TelemetryHandle*& handle)
{
    os_critical_section_scope lock(m_mutex);
    if (handle == nullptr || handle != &m_slot || m_slot.id == 0 || m_slot.client == nullptr) {
        return false;
    }
    TelemetryClient* const client = m_slot.client;
    client->~TelemetryClient();
    DMemoryHandle block(client);
    DAllocator::Get().Free(block);
    m_slot = TelemetryHandle{};
    --m_alive;
    if (m_alive == 0) {
        SharedHandshakeSchema::Get().Release();
    }
    handle = nullptr;
    return true;
}

// ---- the handshake schema ----

DString HandshakeSchemaText(const char* endpoint)
{
    const DString id = utilities::EscapeText(endpoint ? endpoint : "", kMaxEndpointLength);
    if (!id.IsValid()) {
        return DString();
    }
    return utilities::FormatString(
        R"({"$id":"%s","$schema":"http://json-schema.org/draft-07/schema#",)"
        R"("title":"Handshake Response JSON Schema","description":"This schema accepts handshake response JSON",)"
        R"("type":"object","required":["sid","turi","topic"],"additionalProperties":false,"properties":{)"
        R"("sid":{"type":"string","minLength":1,"description":"The session ID"},)"
        R"("turi":{"type":"string","pattern":"(/[^/]+)+$","description":"The telemetry URI"},)"
        R"("topic":{"type":"string","minLength":1,"description":"The topic for the message queue buffering"},)"
        R"("whitelist":{"type":"array","items":{"type":"string"},"uniqueItems":true,)"
        R"("description":"The whitelisted game events"},)"
        R"("usc":{"type":"object","properties":{"ast":{"type":"integer",)"
        R"("description":"The status of the gamer account"}},"description":"The user-specific configuration"}}})",
        id.Data());
}

SharedHandshakeSchema& SharedHandshakeSchema::Get()
{
    (void)DAllocator::Get();
    static SharedHandshakeSchema schema;
    return schema;
}

DResult SharedHandshakeSchema::Load(const char* endpoint)
{
    os_critical_section_scope lock(m_mutex);
    if (m_loaded) {
        return DResult(0);
    }
    const DString text = HandshakeSchemaText(endpoint);
    if (!text.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    const DResult loaded = m_schema.Load(text.Data());
    if (loaded.IsSuccess()) {
        m_loaded = true;
        ++m_loads;
    }
    return loaded;
}

void SharedHandshakeSchema::Release()
{
    os_critical_section_scope lock(m_mutex);
    m_schema.Unload();
    m_loaded = false;
}

}  // namespace tk::telemetry
