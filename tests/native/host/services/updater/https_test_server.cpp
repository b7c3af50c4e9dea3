/*
 * Serves canned HTTP answers over TLS on the loopback address, for tests that need a real HTTPS
 * peer. The constructor loads the certificate, listens and starts an accept thread, which gives
 * each connection a thread of its own running serve. That thread reads one request head, looks its
 * path up among the routes, sends the answer and closes. One mutex guards the routes, the handler
 * list and the stopping flag, and the destructor joins the threads before freeing what they use.
 */
#include "host/services/updater/https_test_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace vellumine::test {

// Each line in the headers argument must end with CRLF, because the blank line that ends the head
// follows it directly. The length counts bytes: a body of "hi" gives Content-Length: 2.
std::string httpAnswer(const std::string &status, const std::string &body, const std::string &headers)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           headers + "\r\n" + body;
}

HttpsTestServer::HttpsTestServer(const std::string &certificateFile, const std::string &keyFile)
{
    // A client that stops reading (a body over its cap) must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test server's certificate does not load");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("the test server cannot listen");
    // The port was left at zero in the bind, so the system picked a free one; getsockname reads it
    // back for url().
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since acceptLoop uses the listener at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpsTestServer::~HttpsTestServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Once the acceptor has ended, no handler can be added, so the list is walked without the
    // mutex. Holding it here would deadlock with a handler waiting for it in serve.
    acceptor_.join();
    for (auto &handler : handlers_)
        handler.join();
    // Freed after the joins, because running handlers create their sessions from this context.
    SSL_CTX_free(context_);
}

void HttpsTestServer::route(const std::string &path, Route route)
{
    std::lock_guard lock(mutex_);
    // A second call for the same path replaces the first route, also while the server is running.
    routes_[path] = std::move(route);
}

std::string HttpsTestServer::url(const std::string &path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsTestServer::acceptLoop()
{
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        std::lock_guard lock(mutex_);
        // A connection can be accepted just as the destructor sets the flag; it is closed here
        // instead of getting a handler.
        if (stopping_) {
            ::close(connection);
            return;
        }
        handlers_.emplace_back([this, connection] { serve(connection); });
    }
}

void HttpsTestServer::serve(int connection)
{
    SSL *tls = SSL_new(context_);
    SSL_set_fd(tls, connection);
    if (SSL_accept(tls) == 1) {
        std::string head;
        char buffer[4096];
        // Reading stops at the blank line after the headers; a request body plays no part in the
        // answer.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(tls, buffer, sizeof buffer);
            if (got <= 0)
                break;
            head.append(buffer, std::size_t(got));
        }
        // For "GET /a HTTP/1.1" the path starts at 4 and the next space is at 6, giving "/a". An
        // empty head wraps npos + 1 to 0 and yields an empty path. A query string stays part of
        // the path.
        const auto pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        // The route is copied out under the lock and called after it is released, so a slow route
        // holds up no other connection and may itself call route().
        Route route;
        {
            std::lock_guard lock(mutex_);
            if (const auto found = routes_.find(path); found != routes_.end())
                route = found->second;
        }
        const std::string answer = route ? route() : httpAnswer("404 Not Found", "");
        for (std::size_t sent = 0; sent < answer.size();) {
            // SSL_write takes an int length, so each call is offered at most 65536 bytes, and sent
            // advances by what was really written.
            const int wrote = SSL_write(tls, answer.data() + sent, int(std::min<std::size_t>(answer.size() - sent, 1 << 16)));
            if (wrote <= 0)
                break;
            sent += std::size_t(wrote);
        }
        SSL_shutdown(tls);
    }
    SSL_free(tls);
    ::close(connection);
}

} // namespace vellumine::test
