#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace vellumine::test {

// A raw HTTP/1.1 answer with Content-Length and Connection: close.
std::string httpAnswer(const std::string &status, const std::string &body, const std::string &headers = {});

// An HTTPS server on 127.0.0.1 with a certificate of the test's own, one thread per connection,
// answering each path from a route table (404 for others).
class HttpsTestServer {
public:
    using Route = std::function<std::string()>;

    HttpsTestServer(const std::string &certificateFile, const std::string &keyFile);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    void route(const std::string &path, Route route);
    std::string url(const std::string &path) const;
    int port() const { return port_; }

private:
    void acceptLoop();
    void serve(int connection);

    SSL_CTX *context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::thread acceptor_;
    std::vector<std::thread> handlers_;
    bool stopping_ = false;
};

} // namespace vellumine::test
