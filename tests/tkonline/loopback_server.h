// An in-process HTTP/1.1 server on 127.0.0.1 for the HTTP context's tests:
// plain or TLS (a CA and a leaf certificate made at set-up, never stored
// beyond a temporary CA file), answering from a script of replies and
// recording what it received. Every wait is bounded; Stop ends it.
#pragma once

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace loopback {

// A test CA and a leaf for 127.0.0.1 and localhost, both EC P-256.
class TestCertificates {
public:
    TestCertificates()
    {
        m_ca_key = EVP_EC_gen("P-256");
        m_leaf_key = EVP_EC_gen("P-256");
        m_ca = MakeCertificate(m_ca_key, nullptr, m_ca_key, "Skyline Test CA", true);
        m_leaf = MakeCertificate(m_leaf_key, m_ca, m_ca_key, "localhost", false);
        std::random_device random;
        m_ca_path = (std::filesystem::temp_directory_path() /
                     ("tkonline-test-ca-" + std::to_string(random()) + std::to_string(random()) + ".pem"))
                        .string();
        if (FILE* file = std::fopen(m_ca_path.c_str(), "w")) {
            PEM_write_X509(file, m_ca);
            std::fclose(file);
        }
    }
    ~TestCertificates()
    {
        std::error_code ignored;
        std::filesystem::remove(m_ca_path, ignored);
        X509_free(m_leaf);
        X509_free(m_ca);
        EVP_PKEY_free(m_leaf_key);
        EVP_PKEY_free(m_ca_key);
    }
    bool IsValid() const { return m_ca != nullptr && m_leaf != nullptr; }
    const char* CAFile() const { return m_ca_path.c_str(); }
    X509* Leaf() const { return m_leaf; }
    EVP_PKEY* LeafKey() const { return m_leaf_key; }

private:
    static X509* MakeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* name, bool is_ca)
    {
        if (key == nullptr || issuer_key == nullptr) {
            return nullptr;
        }
        X509* const certificate = X509_new();
        static std::atomic<long> serial{1};
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* const subject = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1,
                                   0);
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        const char* const extensions[][2] = {
            {"basicConstraints", is_ca ? "critical,CA:TRUE" : "CA:FALSE"},
            {"keyUsage", is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
            {"subjectKeyIdentifier", "hash"},
            {is_ca ? nullptr : "subjectAltName", "IP:127.0.0.1,DNS:localhost"},
            {is_ca ? nullptr : "extendedKeyUsage", "serverAuth"},
        };
        for (const auto& extension : extensions) {
            if (extension[0] == nullptr) {
                continue;
            }
            X509_EXTENSION* const made = X509V3_EXT_conf(nullptr, &context, extension[0], extension[1]);
            if (made != nullptr) {
                X509_add_ext(certificate, made, -1);
                X509_EXTENSION_free(made);
            }
        }
        if (X509_sign(certificate, issuer_key, EVP_sha256()) == 0) {
            X509_free(certificate);
            return nullptr;
        }
        return certificate;
    }

    EVP_PKEY* m_ca_key = nullptr;
    EVP_PKEY* m_leaf_key = nullptr;
    X509* m_ca = nullptr;
    X509* m_leaf = nullptr;
    std::string m_ca_path;
};

struct Reply {
    enum class Action { Answer, CloseWithoutReply, Reset };
    Action action = Action::Answer;
    int status = 200;
    std::string headers{};  // extra header lines, each ending in CRLF
    std::string body{};
    int64_t declaredLength = -1;  // -1: the body's size
    int stallMs = 0;              // waited before acting; kHeld: until ReleaseHeld()
    static constexpr int kHeld = -1;
};

struct Received {
    std::string method;
    std::string path;
    std::string headers;  // the header lines as received
    std::string body;
};

class Server {
public:
    // TLS when `certificates` is given.
    explicit Server(const TestCertificates* certificates = nullptr)
    {
        if (certificates != nullptr) {
            m_tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(m_tls, certificates->Leaf());
            SSL_CTX_use_PrivateKey(m_tls, certificates->LeafKey());
        }
        m_listener = os_tcp_listen_loopback(0, &m_port);
        if (m_listener >= 0) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~Server() { Stop(); }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        os_socket_close(m_listener, false);
        m_listener = -1;
        if (m_tls != nullptr) {
            SSL_CTX_free(m_tls);
            m_tls = nullptr;
        }
    }

    bool IsListening() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }
    std::string Url(const char* path) const
    {
        return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    void Script(Reply reply)
    {
        os_critical_section_scope lock(m_mutex);
        m_script.push_back(std::move(reply));
    }
    std::vector<Received> Requests()
    {
        os_critical_section_scope lock(m_mutex);
        return m_received;
    }
    int Connections() const { return m_connections.load(); }
    // Lets every held reply go (those waiting and those still to come).
    void ReleaseHeld() { m_released = true; }

private:
    static constexpr int kWaitMs = 2000;           // longest wait for a client's bytes
    static constexpr size_t kMaxRequest = 262144;  // room for a 100 KB telemetry batch

    struct Connection {
        int32_t socket = -1;
        SSL* tls = nullptr;

        int64_t Read(char* out, size_t size)
        {
            if (tls != nullptr) {
                if (SSL_pending(tls) == 0 && os_socket_wait_readable(socket, kWaitMs) != 1) {
                    return -1;
                }
                const int got = SSL_read(tls, out, static_cast<int>(size));
                return got <= 0 ? -1 : got;
            }
            if (os_socket_wait_readable(socket, kWaitMs) != 1) {
                return -1;
            }
            return os_socket_recv(socket, out, size);
        }
        void Write(const std::string& data)
        {
            if (tls != nullptr) {
                SSL_write(tls, data.data(), static_cast<int>(data.size()));
            } else {
                size_t sent = 0;
                while (sent < data.size()) {
                    const int64_t n = os_socket_send(socket, data.data() + sent, data.size() - sent);
                    if (n <= 0) {
                        break;
                    }
                    sent += static_cast<size_t>(n);
                }
            }
        }
        void Close(bool reset)
        {
            if (tls != nullptr) {
                if (!reset) {
                    SSL_shutdown(tls);
                }
                SSL_free(tls);
            }
            os_socket_close(socket, reset);
        }
    };

    // TLS records go through the OS layer's socket calls, whose sends never
    // raise SIGPIPE when the client has already gone.
    static BIO_METHOD* SocketMethod()
    {
        static BIO_METHOD* const method = [] {
            BIO_METHOD* const made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tkonline-loopback");
            BIO_meth_set_write_ex(made, [](BIO* bio, const char* data, size_t size, size_t* written) {
                const int64_t sent = os_socket_send(Socket(bio), data, size);
                *written = sent > 0 ? static_cast<size_t>(sent) : 0;
                return sent > 0 ? 1 : 0;
            });
            BIO_meth_set_read_ex(made, [](BIO* bio, char* out, size_t size, size_t* got) {
                const int64_t read = os_socket_recv(Socket(bio), out, size);
                *got = read > 0 ? static_cast<size_t>(read) : 0;
                return read > 0 ? 1 : 0;
            });
            BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
            return made;
        }();
        return method;
    }
    static int32_t Socket(BIO* bio) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

    void Run()
    {
        while (!m_stop) {
            const int32_t socket = os_tcp_accept(m_listener, 20);
            if (socket < 0) {
                continue;
            }
            ++m_connections;
            Serve(Connection{socket, nullptr});
        }
    }

    void Serve(Connection connection)
    {
        if (m_tls != nullptr) {
            connection.tls = SSL_new(m_tls);
            BIO* const bio = BIO_new(SocketMethod());
            BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(connection.socket)));
            BIO_set_init(bio, 1);
            SSL_set_bio(connection.tls, bio, bio);
            if (SSL_accept(connection.tls) != 1) {
                connection.Close(true);
                return;
            }
        }
        Received received;
        if (!ReadRequest(connection, received)) {
            connection.Close(true);
            return;
        }
        Reply reply;
        {
            os_critical_section_scope lock(m_mutex);
            m_received.push_back(received);
            if (!m_script.empty()) {
                reply = std::move(m_script.front());
                m_script.pop_front();
            } else {
                reply.status = 500;
            }
        }
        // A held reply waits for the test to let it go, so that what the
        // test does meanwhile cannot lose a race against a fixed stall.
        for (int waited = 0; (reply.stallMs == Reply::kHeld ? !m_released : waited < reply.stallMs) && !m_stop;
             waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (reply.action != Reply::Action::Answer || m_stop) {
            connection.Close(reply.action == Reply::Action::Reset || m_stop);
            return;
        }
        const int64_t length =
            reply.declaredLength >= 0 ? reply.declaredLength : static_cast<int64_t>(reply.body.size());
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n" + reply.headers +
                           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" + reply.body;
        connection.Write(text);
        connection.Close(false);
    }

    static bool IsContentLength(const std::string& header)
    {
        static constexpr char kName[] = "content-length:";
        for (size_t i = 0; i < sizeof kName - 1; ++i) {
            const char c = header[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kName[i]) {
                return false;
            }
        }
        return true;
    }

    static bool ReadRequest(Connection& connection, Received& out)
    {
        std::string data;
        char buffer[4096];
        size_t head_end = std::string::npos;
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            const int64_t got = connection.Read(buffer, sizeof buffer);
            if (got <= 0 || data.size() > kMaxRequest) {
                return false;
            }
            data.append(buffer, static_cast<size_t>(got));
        }
        const std::string head = data.substr(0, head_end);
        const size_t line_end = head.find("\r\n");
        const std::string line = head.substr(0, line_end);
        const size_t space = line.find(' ');
        const size_t second = line.find(' ', space + 1);
        if (space == std::string::npos || second == std::string::npos) {
            return false;
        }
        out.method = line.substr(0, space);
        out.path = line.substr(space + 1, second - space - 1);
        out.headers = line_end == std::string::npos ? "" : head.substr(line_end + 2) + "\r\n";
        size_t content_length = 0;
        for (size_t at = 0; at < out.headers.size();) {
            const size_t end = out.headers.find("\r\n", at);
            const std::string header = out.headers.substr(at, end - at);
            if (header.size() > 15 && IsContentLength(header)) {
                content_length = std::stoul(header.substr(15));
            }
            at = end + 2;
        }
        if (content_length > kMaxRequest) {
            return false;
        }
        out.body = data.substr(head_end + 4);
        while (out.body.size() < content_length) {
            const int64_t got = connection.Read(buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            out.body.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    SSL_CTX* m_tls = nullptr;
    int32_t m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::atomic<int> m_connections{0};
    os_critical_section m_mutex;  // guards the script and the record
    std::deque<Reply> m_script;
    std::vector<Received> m_received;
};

}  // namespace loopback
