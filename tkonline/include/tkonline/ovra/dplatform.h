// The platform the online library runs on and the user it runs for. The one
// implementation, GenericPlatform, names its user by a per-install id kept
// in the user's configuration folder: no account, host or domain name ever
// leaves the machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::ovra {

using core::DResult;
using utilities::DString;

// Process-wide, zero at start: initialised (0 or 1) and platform kind.
struct PlatformSettings {
    uint8_t Initialized = 0;
    uint8_t Kind = 0;
};

PlatformSettings& GetPlatformSettings();
// Sets initialised and the kind once; a second call changes nothing.
bool InitializePlatform(PlatformSettings& settings, uint8_t kind);
void ShutdownPlatform(PlatformSettings& settings);

class OnlinePlatformUserID {
public:
    virtual ~OnlinePlatformUserID() = default;
    // A copy of the id text; the empty invalid string when there is none.
    virtual DString GetText() const = 0;
    virtual bool IsValid() const = 0;

    bool Provided = false;  // set when the id was given through SetUserID
};

class GenericPlatformUserID final : public OnlinePlatformUserID {
public:
    GenericPlatformUserID() = default;
    explicit GenericPlatformUserID(DString&& text) : m_text(std::move(text)) {}
    DString GetText() const override { return DString(m_text); }
    // An empty text with storage is a valid id.
    bool IsValid() const override { return m_text.IsValid(); }

private:
    DString m_text;
};

// A shared reference to a user id: one block of the memory manager holding
// a reference count and the id. The count changes atomically, so references
// may be released on any thread.
class UserIDRef {
public:
    struct Block {
        std::atomic<int32_t> Count{0};
        GenericPlatformUserID Id;
    };

    UserIDRef() = default;
    UserIDRef(const UserIDRef&) = delete;
    UserIDRef& operator=(const UserIDRef&) = delete;
    UserIDRef(UserIDRef&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ~UserIDRef();

    bool IsEmpty() const { return m_block == nullptr; }
    const GenericPlatformUserID* Get() const { return m_block ? &m_block->Id : nullptr; }
    GenericPlatformUserID* Get() { return m_block ? &m_block->Id : nullptr; }
    int32_t Count() const { return m_block ? m_block->Count.load(std::memory_order_relaxed) : 0; }

private:
    friend void ReleaseUserID(UserIDRef& reference);
    friend void AssignUserID(UserIDRef& target, const UserIDRef& source);
    friend UserIDRef MakeUserIDRef(DString&& text);
    Block* m_block = nullptr;
};

// Drops one reference (destroying the id with the last) and empties it.
void ReleaseUserID(UserIDRef& reference);
// Makes `target` another reference to `source`'s id; an empty source
// changes nothing.
void AssignUserID(UserIDRef& target, const UserIDRef& source);
// A new id block with count 1; empty when it cannot be allocated or the id
// is not valid.
UserIDRef MakeUserIDRef(DString&& text);

class OnlinePlatform {
public:
    static constexpr uint32_t kMaxNameLength = 32;

    virtual ~OnlinePlatform();
    // The current user, made on first use.
    virtual DResult GetUserID(UserIDRef& out) = 0;
    // Replaces the current user by one with a copy of `text`.
    virtual DResult SetUserID(const char* text) = 0;

    // The name, or null when it has no storage (a name above 32 characters).
    const char* GetName() const { return m_name.IsValid() ? m_name.Data() : nullptr; }

protected:
    explicit OnlinePlatform(const char* name);

private:
    char m_name_buffer[kMaxNameLength + 1] = {};
    DString m_name;  // a view of m_name_buffer
};

class GenericPlatform final : public OnlinePlatform {
public:
    GenericPlatform() : OnlinePlatform("Generic") {}
    DResult GetUserID(UserIDRef& out) override;
    DResult SetUserID(const char* text) override;

private:
    UserIDRef m_current;
};

// Destroys a platform made by CreatePlatform and gives its block back.
struct PlatformDeleter {
    void operator()(OnlinePlatform* platform) const;
};
using PlatformPtr = std::unique_ptr<OnlinePlatform, PlatformDeleter>;

// A new GenericPlatform; none before InitializePlatform or without memory.
PlatformPtr CreatePlatform(const PlatformSettings& settings);

// The logged-on account's names, each without storage when the system
// could not say. Read here for completeness of the platform; the user id
// never uses them.
struct AccountNames {
    DString UserName;
    DString HostName;
    DString Domain;
};
AccountNames GetAccountNames();

// The id text of this install: the SHA-256 hex of a random 128-bit id kept
// in <config>/skyline/online_install_id (mode 0600), made on first use. The
// empty invalid string when the id can be neither read nor stored.
DString MakeAccountUserID();
// As MakeAccountUserID, with the file kept in `config_dir`.
DString MakeAccountUserID(const char* config_dir);

// The platform texts the telemetry service expects; the third is the
// operating-system family it is told.
struct PlatformDescription {
    const char* Name;
    const char* Version;
    const char* Family;
};
PlatformDescription GetPlatformDescription();

// The application's name and build label, stored as given.
struct AppIdentity {
    AppIdentity(const char* name, const char* build_label) : Name(name), BuildLabel(build_label) {}
    const char* Name;
    const char* BuildLabel;
};

}  // namespace tk::ovra
