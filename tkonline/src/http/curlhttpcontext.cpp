#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <thread>
#include <utility>

#include "platform/os/os.h"
#include "tkonline/async/dispatcher.h"
#include "tkonline/http/httpcontext.h"
#include "tkonline/memory/utilities/dhashset.h"

namespace tk::http {

using core::DResult;
using utilities::DAllocator;
using utilities::DHashMapPair;
using utilities::DHashSet;
using utilities::DMemoryHandle;

namespace {

// ---- libcurl's memory: the library's allocator first, the C heap after ----

void* CURLMalloc(size_t size)
{
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, size);
    return block.IsValid() ? block.Get() : std::malloc(size);
}

void CURLFree(void* pointer)
{
    if (pointer == nullptr) {
        return;
    }
    DMemoryHandle block(pointer);
    if (DAllocator::Get().Owns(block)) {
        DAllocator::Get().Free(block);
    } else {
        std::free(pointer);
    }
}

void* CURLCalloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    void* const pointer = CURLMalloc(count * size);
    if (pointer != nullptr) {
        std::memset(pointer, 0, count * size);
    }
    return pointer;
}

char* CURLStrdup(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t bytes = std::strlen(text) + 1;
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, bytes);
    if (!block.IsValid()) {
        return strdup(text);
    }
    std::memcpy(block.Get(), text, bytes);
    return block.As<char>();
}

void* CURLRealloc(void* pointer, size_t size)
{
    if (pointer == nullptr) {
        return CURLMalloc(size);
    }
    DAllocator& allocator = DAllocator::Get();
    const DMemoryHandle old(pointer);
    if (!allocator.Owns(old)) {
        return std::realloc(pointer, size);
    }
    DMemoryHandle moved;
    allocator.Reallocate(moved, old, size);
    if (moved.IsValid()) {
        return moved.Get();
    }
    void* const heap = std::malloc(size);
    if (heap == nullptr) {
        return nullptr;  // the old block stays as it was
    }
    const size_t old_size = allocator.BlockSize(old);
    std::memcpy(heap, pointer, size < old_size ? size : old_size);
    DMemoryHandle give(pointer);
    allocator.Free(give);
    return heap;
}

bool HasHttps()
{
    const curl_version_info_data* const info = curl_version_info(CURLVERSION_FOURTH);
    if (info == nullptr || info->protocols == nullptr) {
        return false;
    }
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        if (std::strcmp(*protocol, "https") == 0) {
            return true;
        }
    }
    return false;
}

// Scheme, host and port of an absolute URL, or of `reference` resolved
// against `base`. False when the text is not a usable URL.
struct Origin {
    char scheme[16] = {};
    char host[256] = {};
    char port[8] = {};
};

bool ReadOrigin(const char* base, const char* reference, Origin& out)
{
    CURLU* const url = curl_url();
    if (url == nullptr) {
        return false;
    }
    bool ok = curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK;
    if (ok && reference != nullptr) {
        ok = curl_url_set(url, CURLUPART_URL, reference, 0) == CURLUE_OK;
    }
    struct Part {
        CURLUPart part;
        char* to;
        size_t room;
        unsigned flags;
    } parts[] = {{CURLUPART_SCHEME, out.scheme, sizeof out.scheme, 0},
                 {CURLUPART_HOST, out.host, sizeof out.host, 0},
                 {CURLUPART_PORT, out.port, sizeof out.port, CURLU_DEFAULT_PORT}};
    for (Part& part : parts) {
        char* text = nullptr;
        ok = ok && curl_url_get(url, part.part, &text, part.flags) == CURLUE_OK && std::strlen(text) < part.room;
        if (ok) {
            std::memcpy(part.to, text, std::strlen(text) + 1);
        }
        curl_free(text);
    }
    curl_url_cleanup(url);
    return ok;
}

bool IsLoopbackHost(const char* host)
{
    return std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "localhost") == 0 ||
           std::strcmp(host, "[::1]") == 0;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) {
            return false;
        }
    }
    return *a == *b;
}

class CURLHTTPContext;

struct CURLHTTPTransfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HTTPRequest request;
    DArray<HTTPHeader> responseHeaders{1};
    DString responseBody{""};
    HTTPFuture future;
    CURLHTTPContext* context = nullptr;
    uint64_t requestId = 0;
    uint64_t headerBytes = 0;
    bool added = false;  // in the multi handle
    Origin origin;       // where redirects may lead

    CURLHTTPTransfer()
    {
        if (responseBody.IsValid()) {
            (void)responseBody.Reserve(kHTTPMaxBodyBytes + 1);
        }
        (void)HTTPFuture::Create(future);
    }
    ~CURLHTTPTransfer()
    {
        if (!future.IsEmpty() && future.Status() == kFuturePending) {
            (void)future.Abandon();
        }
    }
    bool IsValid() const
    {
        return responseHeaders.IsValid() && responseBody.IsValid() && request.url.IsValid() &&
               request.headers.IsValid() && request.body.IsValid();
    }
};

using RequestTable = DHashSet<DHashMapPair<uint64_t, CURLHTTPTransfer*>>;

CURLHTTPTransfer* NewTransfer()
{
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, sizeof(CURLHTTPTransfer));
    return block.IsValid() ? new (block.Get()) CURLHTTPTransfer() : nullptr;
}

void DeleteTransfer(CURLHTTPTransfer* transfer)
{
    if (transfer != nullptr) {
        transfer->~CURLHTTPTransfer();
        DMemoryHandle block(transfer);
        DAllocator::Get().Free(block);
    }
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user);
size_t WriteBody(char* data, size_t size, size_t count, void* user);

class CURLHTTPContext final : public HTTPContext {
public:
    explicit CURLHTTPContext(const HTTPTestTransport& test_transport);
    ~CURLHTTPContext() override;

    DResult Send(const HTTPRequest& request, const ValueCallback& on_response, const ErrorCallback& on_error) override;
    bool Stop() override;
    bool IsValid() const override { return m_requests.HasStorage(); }

    const HTTPTestTransport& TestTransport() const { return m_test; }

private:
    void Worker(std::promise<async::DispatcherHandle>* report);
    void ConfigureTransfer(uint64_t id);
    void PollTransfers();
    void Reject(CURLHTTPTransfer* transfer, uint8_t kind, int64_t transfer_result, int32_t setup_result);
    void FinishTransfer(uint64_t id);
    CURLHTTPTransfer* Lookup(uint64_t id);
    void TearDownAll();

    std::thread m_worker;
    os_critical_section m_mutex;  // guards m_requests and m_last_request_id
    RequestTable m_requests{1};
    async::DispatcherHandle m_worker_dispatcher;
    CURLM* m_multi = nullptr;  // worker thread only
    uint64_t m_last_request_id = 0;
    HTTPTestTransport m_test;
};

CURLHTTPContext::CURLHTTPContext(const HTTPTestTransport& test_transport) : m_test(test_transport)
{
    if (!m_requests.HasStorage()) {
        return;
    }
    std::promise<async::DispatcherHandle> report;
    std::future<async::DispatcherHandle> reported = report.get_future();
    m_worker = std::thread(&CURLHTTPContext::Worker, this, &report);
    m_worker_dispatcher = reported.get();
}

CURLHTTPContext::~CURLHTTPContext()
{
    Stop();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) {
        m_worker.join();
    }
    // Records still here never reached the worker (it did not run).
    for (auto& entry : m_requests) {
        DeleteTransfer(entry.Value);
    }
}

void CURLHTTPContext::Worker(std::promise<async::DispatcherHandle>* report)
{
    if (!CURLLibrary::Get().IsInitialized()) {
        report->set_value(async::DispatcherHandle{});
        return;
    }
    const async::DispatcherHandle handle = async::Dispatcher::Instance().CreateDispatcher("CURLHTTP");
    if (handle.IsEmpty() || !HasHttps()) {
        report->set_value(handle);
        return;
    }
    m_multi = curl_multi_init();
    if (m_multi == nullptr) {
        report->set_value(handle);
        return;
    }
    MarkRunning();
    report->set_value(handle);
    while (IsRunning()) {
        PollTransfers();
    }
    // Every easy handle leaves the multi handle before it is cleaned up.
    TearDownAll();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

DResult CURLHTTPContext::Send(const HTTPRequest& request, const ValueCallback& on_response,
                              const ErrorCallback& on_error)
{
    if (!IsRunning()) {
        return DResult(kHTTPNotRunning);
    }
    if (!request.IsValid() || on_response.IsEmpty() || on_error.IsEmpty()) {
        return DResult(core::kInvalidArgument);
    }
    uint64_t id = 0;
    {
        os_critical_section_scope lock(m_mutex);
        id = ++m_last_request_id;
        if (!m_requests.HasStorage()) {
            return DResult(core::kNoStorage);
        }
        CURLHTTPTransfer* transfer = Lookup(id);
        if (transfer == nullptr) {
            transfer = NewTransfer();
            if (transfer == nullptr) {
                return DResult(core::kOutOfMemory);
            }
            const DResult inserted = m_requests.SetImpl(DHashMapPair<uint64_t, CURLHTTPTransfer*>(id, transfer));
            if (inserted.IsFailure()) {
                DeleteTransfer(transfer);
                return inserted;
            }
        }
        auto drop = [&]() {
            (void)m_requests.Remove(id);
            DeleteTransfer(transfer);
        };
        // The request is copied before the validity test, which covers it.
        if (!transfer->request.CopyFrom(request) || !transfer->IsValid() || transfer->future.IsEmpty()) {
            drop();
            return DResult(core::kOutOfMemory);
        }
        if (transfer->future.Then(on_response, on_error).IsFailure()) {
            drop();
            return DResult(kHTTPCallbacksNotBound);
        }
        // Filled completely before the mutex is released, so a teardown on
        // the worker never meets a half-made record.
        transfer->requestId = id;
        transfer->context = this;
        transfer->easy = curl_easy_init();
        if (transfer->easy == nullptr) {
            drop();
            return DResult(kHTTPNoEasyHandle);
        }
    }
    const DResult posted = async::Dispatcher::Instance().Post(
        m_worker_dispatcher, async::DispatcherJob([this, id] { ConfigureTransfer(id); }), false);
    if (posted.IsFailure()) {
        FinishTransfer(id);
        return posted;
    }
    return DResult(0);
}

CURLHTTPTransfer* CURLHTTPContext::Lookup(uint64_t id)
{
    if (!m_requests.HasStorage()) {
        return nullptr;
    }
    const auto query = m_requests.Find(id);
    return query.Result == utilities::HashSetQuery<DHashMapPair<uint64_t, CURLHTTPTransfer*>>::SUCCEED_FOUND
               ? query.Item()->Value
               : nullptr;
}

void CURLHTTPContext::FinishTransfer(uint64_t id)
{
    CURLHTTPTransfer* transfer = nullptr;
    {
        os_critical_section_scope lock(m_mutex);
        transfer = Lookup(id);
        if (transfer == nullptr) {
            return;
        }
        (void)m_requests.Remove(id);
    }
    curl_slist_free_all(transfer->headerList);
    transfer->headerList = nullptr;
    if (transfer->easy != nullptr) {
        if (transfer->added && m_multi != nullptr) {
            curl_multi_remove_handle(m_multi, transfer->easy);
        }
        curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
    }
    DeleteTransfer(transfer);
}

void CURLHTTPContext::Reject(CURLHTTPTransfer* transfer, uint8_t kind, int64_t transfer_result, int32_t setup_result)
{
    HTTPResponseError error;
    (void)error.request.CopyFrom(transfer->request);
    error.requestId = transfer->requestId;
    error.kind = kind;
    error.transferResult = transfer_result;
    error.setupResult = setup_result;
    if (transfer->future.Reject(error).IsFailure()) {
        Stop();
    }
}

void CURLHTTPContext::ConfigureTransfer(uint64_t id)
{
    CURLHTTPTransfer* transfer = nullptr;
    {
        os_critical_section_scope lock(m_mutex);
        transfer = Lookup(id);
    }
    if (transfer == nullptr || !IsRunning()) {
        return;  // torn down by a Stop earlier in this Update
    }
    CURL* const easy = transfer->easy;
    const HTTPRequest& request = transfer->request;

    auto reject_setup = [&](uint8_t kind, int32_t setup_result) {
        Reject(transfer, kind, -1, setup_result);
        if (IsRunning()) {
            FinishTransfer(id);
        }
    };
    if (request.method != kHTTPGet && request.method != kHTTPPost) {
        reject_setup(0, -1);
        return;
    }

    // Plain http only in the test transport, and only towards this machine.
    const char* protocols = "https";
    if (!ReadOrigin(request.url.Data(), nullptr, transfer->origin)) {
        transfer->origin = Origin{};
    } else if (m_test.allowLoopbackHttp && IsLoopbackHost(transfer->origin.host)) {
        protocols = "http,https";
    }

    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, option, value);
        }
    };
    if (request.method == kHTTPGet) {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.Length()));
        set(CURLOPT_POSTFIELDS, request.body.IsValid() ? request.body.Data() : static_cast<const char*>(nullptr));
    }
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kHTTPMaxRedirects);
    set(CURLOPT_PROTOCOLS_STR, protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    set(CURLOPT_PRIVATE, static_cast<void*>(transfer));
    set(CURLOPT_URL, request.url.Data());
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(transfer));
    set(CURLOPT_HEADERFUNCTION, &ReceiveHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(transfer));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_test.caFile != nullptr) {
        set(CURLOPT_CAINFO, m_test.caFile);
    }
    set(CURLOPT_NOSIGNAL, 1L);
    if (code != CURLE_OK) {
        reject_setup(0, static_cast<int32_t>(code));
        return;
    }
    for (const HTTPHeader& header : request.headers) {
        DString line("");
        const bool built =
            line.IsValid() && line.Reserve(header.name.Length() + header.value.Length() + 2).Code == 0 &&
            line.Append(header.name.Data(), header.name.Length()).Code == 0 && line.Append(": ", 2).Code == 0 &&
            (header.value.Length() == 0 || line.Append(header.value.Data(), header.value.Length()).Code == 0);
        curl_slist* const appended = built ? curl_slist_append(transfer->headerList, line.Data()) : nullptr;
        if (appended == nullptr) {
            reject_setup(5, -1);
            return;
        }
        transfer->headerList = appended;
    }
    set(CURLOPT_HTTPHEADER, transfer->headerList);
    if (code != CURLE_OK) {
        reject_setup(0, static_cast<int32_t>(code));
        return;
    }
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        Stop();
        return;
    }
    transfer->added = true;
}

void CURLHTTPContext::PollTransfers()
{
    if (async::Dispatcher::Instance().Update(true, 0).IsFailure()) {
        Stop();
        return;
    }
    if (!IsRunning()) {
        return;
    }
    int ready = 0;
    if (curl_multi_wait(m_multi, nullptr, 0, 10, &ready) != CURLM_OK) {
        Stop();
        return;
    }
    if (ready == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int running = 0;
    CURLMcode performed = CURLM_CALL_MULTI_PERFORM;
    while (performed == CURLM_CALL_MULTI_PERFORM) {
        performed = curl_multi_perform(m_multi, &running);
    }
    if (performed != CURLM_OK) {
        Stop();
        return;
    }
    int left = 0;
    while (CURLMsg* const message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* const easy = message->easy_handle;
        const CURLcode result = message->data.result;
        void* record = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &record) != CURLE_OK || record == nullptr) {
            Stop();
            return;
        }
        CURLHTTPTransfer* const transfer = static_cast<CURLHTTPTransfer*>(record);
        if (result != CURLE_OK && result != CURLE_HTTP_RETURNED_ERROR) {
            Reject(transfer, MapCurlError(result), static_cast<int64_t>(result), 0);
        } else {
            long status = 0;
            if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
                Stop();
                return;
            }
            HTTPResponse response;
            (void)response.request.CopyFrom(transfer->request);
            response.headers = std::move(transfer->responseHeaders);
            response.body = std::move(transfer->responseBody);
            response.requestId = transfer->requestId;
            response.status = static_cast<int32_t>(status);
            if (transfer->future.Resolve(response).IsFailure()) {
                Stop();
            }
        }
        if (!IsRunning()) {
            return;  // the failed delivery stopped the context; teardown follows
        }
        FinishTransfer(transfer->requestId);
    }
}

void CURLHTTPContext::TearDownAll()
{
    os_critical_section_scope lock(m_mutex);
    for (auto& entry : m_requests) {
        CURLHTTPTransfer* const transfer = entry.Value;
        curl_slist_free_all(transfer->headerList);
        transfer->headerList = nullptr;
        if (transfer->easy != nullptr) {
            if (transfer->added) {
                curl_multi_remove_handle(m_multi, transfer->easy);
            }
            curl_easy_cleanup(transfer->easy);
            transfer->easy = nullptr;
        }
        DeleteTransfer(transfer);  // abandons the pending future: no callback runs
    }
    m_requests.ClearItems();
}

bool CURLHTTPContext::Stop()
{
    if (!HTTPContext::Stop()) {
        return false;
    }
    // The worker sees the flag at its next loop test and tears the pending
    // transfers down itself, while its multi handle still exists.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) {
        m_worker.join();
    }
    return true;
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user)
{
    CURLHTTPTransfer* const transfer = static_cast<CURLHTTPTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer == nullptr || !transfer->IsValid()) {
        return 0;
    }
    curl_off_t declared = -1;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) != CURLE_OK ||
        static_cast<double>(declared) > kHTTPMaxDeclaredLength) {
        return 0;
    }
    transfer->headerBytes += bytes;
    if (transfer->headerBytes > kHTTPMaxHeaderBytes) {
        return 0;
    }
    HTTPHeader header;
    const HeaderLine parsed = ParseHeaderLine(data, bytes, header);
    if (parsed == HeaderLine::Refused) {
        return 0;
    }
    if (parsed == HeaderLine::NotAHeader) {
        return bytes;  // the status line or the blank line after the headers
    }
    const DString& name = header.name;
    const DString& text = header.value;
    // A redirect is followed only to the same scheme, host and port; a
    // redirect to another scheme is left to libcurl, which refuses it.
    if (name.Length() == 8 && EqualsNoCase(name.Data(), "location")) {
        char* effective = nullptr;
        Origin next;
        if (curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr &&
            ReadOrigin(effective, text.Data(), next) && EqualsNoCase(next.scheme, transfer->origin.scheme) &&
            (!EqualsNoCase(next.host, transfer->origin.host) || std::strcmp(next.port, transfer->origin.port) != 0)) {
            return 0;
        }
    }
    if (transfer->responseHeaders.PushBack(std::move(header)).IsFailure()) {
        return 0;
    }
    return bytes;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    CURLHTTPTransfer* const transfer = static_cast<CURLHTTPTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer == nullptr || !transfer->IsValid()) {
        return 0;
    }
    if (transfer->responseBody.Length() + bytes > kHTTPMaxBodyBytes) {
        return 0;
    }
    if (bytes > 0 && transfer->responseBody.Append(data, static_cast<uint32_t>(bytes)).IsFailure()) {
        return 0;
    }
    return bytes;
}

}  // namespace

HeaderLine ParseHeaderLine(const char* data, size_t bytes, HTTPHeader& out)
{
    if (data == nullptr || bytes == 0 || bytes > kHTTPMaxHeaderBytes) {
        return bytes == 0 ? HeaderLine::NotAHeader : HeaderLine::Refused;
    }
    size_t length = bytes;
    if (bytes > 1) {
        const void* const nul = std::memchr(data, 0, bytes);
        if (nul != nullptr) {
            length = static_cast<size_t>(static_cast<const char*>(nul) - data);
        }
    }
    const char* const colon = static_cast<const char*>(std::memchr(data, ':', length));
    if (colon == nullptr) {
        return HeaderLine::NotAHeader;
    }
    const size_t name_length = static_cast<size_t>(colon - data);
    size_t value_start = name_length + 1;
    while (value_start < length && data[value_start] == ' ') {
        ++value_start;
    }
    if (value_start >= length) {
        return HeaderLine::Refused;  // nothing, or only spaces, after the colon
    }
    // The value without any CR LF pair.
    char value[kHTTPMaxHeaderBytes + 1];
    size_t value_length = 0;
    for (size_t i = value_start; i < length; ++i) {
        if (data[i] == '\r' && i + 1 < length && data[i + 1] == '\n') {
            ++i;
            continue;
        }
        value[value_length++] = data[i];
    }
    // Name and value are not NUL-terminated: copied by count, never measured.
    DString name("");
    DString text("");
    if (name.IsValid() && name_length > 0) {
        (void)name.Append(data, static_cast<uint32_t>(name_length));
    }
    if (text.IsValid() && value_length > 0) {
        (void)text.Append(value, static_cast<uint32_t>(value_length));
    }
    if (!name.IsValid() || !text.IsValid() || name.Length() != name_length || text.Length() != value_length) {
        return HeaderLine::Refused;
    }
    out = HTTPHeader(std::move(name), std::move(text));
    return HeaderLine::Stored;
}

void HTTPContextDeleter::operator()(HTTPContext* context) const
{
    if (context != nullptr) {
        context->~HTTPContext();
        DMemoryHandle block(static_cast<void*>(context));
        DAllocator::Get().Free(block);
    }
}

CURLLibrary& CURLLibrary::Get()
{
    static CURLLibrary library;
    return library;
}

bool CURLLibrary::Initialize(bool init_curl)
{
    if (m_initialized.load()) {
        return true;
    }
    bool result = true;
    if (init_curl) {
        result = curl_global_init_mem(CURL_GLOBAL_ALL, CURLMalloc, CURLFree, CURLRealloc, CURLStrdup, CURLCalloc) ==
                 CURLE_OK;
    }
    m_owns_curl = init_curl;
    m_initialized.store(true);
    return result;
}

void CURLLibrary::Shutdown()
{
    if (!m_initialized.load()) {
        return;
    }
    if (m_owns_curl) {
        curl_global_cleanup();
    }
    m_owns_curl = false;
    m_initialized.store(false);
}

HTTPContextPtr CURLLibrary::CreateContext()
{
    return CreateContext(HTTPTestTransport{});
}

HTTPContextPtr CURLLibrary::CreateContext(const HTTPTestTransport& test_transport)
{
    if (!m_initialized.load()) {
        return HTTPContextPtr();
    }
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, sizeof(CURLHTTPContext));
    if (!block.IsValid()) {
        return HTTPContextPtr();
    }
    HTTPContextPtr context(new (block.Get()) CURLHTTPContext(test_transport));
    if (!context->IsValid()) {
        context.reset();
    }
    return context;
}

}  // namespace tk::http
