/*
 * Serves canned HTTP replies over real loopback sockets. The constructor listens and starts the
 * accepting thread; each accepted connection gets a thread that reads the request head, records
 * it, asks the handler for a reply, sends it and holds the connection open. One mutex guards the
 * recorded heads and the stop flag, which the destructor sets before it joins the threads.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vellumine::test {

// What the server sends for one request: raw bytes, then the connection stays open for HOLD_OPEN
// (or until the server stops) before it closes.
struct CannedReply {
    std::string bytes;
    std::chrono::milliseconds holdOpen{0};
};

// "HTTP/1.1 STATUS" with HEADERS, Content-Length and BODY; the connection closes after it.
inline std::string httpResponse(int status, const std::vector<std::pair<std::string, std::string>> &headers,
                                const std::string &body)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Canned\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

// A head with no length: the body runs until the connection closes.
inline std::string httpHead(int status, const std::vector<std::pair<std::string, std::string>> &headers)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Canned\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

// A server on 127.0.0.1 with a port of its own, one thread per connection, answering each request
// by its target path.
class TestHttpServer {
public:
    using Handler = std::function<CannedReply(const std::string &path)>;

    explicit TestHttpServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind picks a free one, and getsockname then writes it back into the
        // address.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        // Started last, when the socket listens and the members declared after acceptor_, which
        // the thread uses, are constructed.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~TestHttpServer()
    {
        {
            // Set under the mutex, so that serve cannot check the flag, miss the change and then
            // sleep through the notification.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        // Joined first, because acceptLoop adds to connections_; afterwards the vector can be
        // walked without the lock. Holding the mutex here would deadlock, as the threads need it
        // to finish.
        acceptor_.join();
        ::close(listener_);
        for (auto &connection : connections_)
            connection.join();
    }

    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return port_; }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // The heads of the requests received so far.
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0)
                return;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(socket);
                return;
            }
            connections_.emplace_back([this, socket] { serve(socket); });
        }
    }

    void serve(int socket)
    {
        std::string head;
        char buffer[4096];
        // The head may come in several pieces. A closed or failed connection ends the loop with
        // what has arrived.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, std::size_t(got));
        }
        // For "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and runs 2
        // characters to the space at 6. Without a space, npos + 1 wraps to 0 and the whole head
        // becomes the path.
        const std::size_t pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
        }
        // Called without the lock, and by several threads at once when requests overlap, so a
        // handler with state must guard it.
        const CannedReply reply = handler_(path);
        for (std::size_t sent = 0; sent < reply.bytes.size();) {
            // send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an error
            // here instead of a SIGPIPE that would end the test process.
            const ssize_t wrote = ::send(socket, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += std::size_t(wrote);
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, reply.holdOpen, [this] { return stopping_; });
        }
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::string> requests_;
};

} // namespace vellumine::test
