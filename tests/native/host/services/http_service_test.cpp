/*
 * Runs the HTTP fetch commands against small servers on the loopback interface and checks scope,
 * redirects, limits, cancelling and refusals. A request passes through fetch, which answers an id,
 * then fetch_send, which answers the head, then fetch_read_body until it reports done. A fixture
 * helper strings these steps together, while some tests stop in between. Server threads and the
 * test thread meet at one mutex and two condition variables per server. The last test uses no
 * server and checks the scope a default service applies.
 */
#include "host/services/http_service.h"

#include "host/command_error.h"
#include "host/command_table.h"
#include "host/scope/url_pattern.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace vellumine;
using nlohmann::json;

struct Request {
    std::string method;
    std::string path;
    // Holds the request line and the headers, without the blank line that ends them.
    std::string head;
    std::string body;
};

// HEADERS must be empty or end in a line break, because the next thing written is the blank line
// before the body. "Connection: close" fits the server, which answers one request per connection.
std::string response(const std::string &status, const std::string &body, const std::string &headers = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// LOCATION may be relative, such as "/hello", which leaves resolving it to the client.
std::string redirect(const std::string &status, const std::string &location)
{
    return response(status, "moved", "Location: " + location + "\r\n");
}

// A small HTTP/1.1 server on 127.0.0.1, one thread per connection, answering from a route table.
// A route answering "" holds its connection open until the server stops.
class LocalServer {
public:
    using Route = std::function<std::string(const Request &)>;

    LocalServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one and parallel runs do not collide;
        // getsockname below reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the port is known and the members declared after the thread, such as
        // the mutex, are already constructed.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // Wakes the stalled handlers and the blocked accept before joining; in the other order the
    // joins would wait forever.
    ~LocalServer()
    {
        {
            // Set under the mutex so that a handler between testing the flag and going to sleep
            // cannot miss the notification.
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The acceptor is joined before the loop over the handlers, since it is the thread that
        // appends to that list.
        acceptor_.join();
        for (auto &handler : handlers_)
            handler.join();
    }

    // Handlers read the table without a lock, so routes have to be in place before the first
    // request. A second route for a path replaces the first.
    void route(const std::string &path, Route route) { routes_[path] = std::move(route); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string &path) const { return origin() + path; }

    // Blocks until a request for PATH has arrived.
    void waitForRequest(const std::string &path)
    {
        std::unique_lock lock(mutex_);
        // Counts are kept, so a path that was requested earlier returns at once. There is no
        // timeout: a request that does not come blocks the test.
        arrived_.wait(lock, [&] { return seenPaths_.count(path) > 0; });
    }

private:
    void acceptLoop()
    {
        for (;;) {
            // Fails once the destructor has shut the listener down, which is how this loop ends.
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            // Held while the flag is tested and the handler is added, so no handler is started
            // after a stop has been seen.
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(connection);
                return;
            }
            handlers_.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        std::string data;
        char buffer[4096];
        std::size_t headEnd;
        // A head can arrive in several pieces, so the search runs again over all data after every
        // read. A client that closes early gets no answer.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(connection);
                return;
            }
            data.append(buffer, std::size_t(got));
        }
        Request request;
        request.head = data.substr(0, headEnd);
        request.method = request.head.substr(0, request.head.find(' '));
        const auto pathStart = request.method.size() + 1;
        // For "GET /hello HTTP/1.1" the method is "GET", the path starts at 4 and runs up to the
        // next space, giving "/hello".
        request.path = request.head.substr(pathStart, request.head.find(' ', pathStart) - pathStart);
        std::size_t contentLength = 0;
        // The name with colon and space is 16 characters long, and stoul stops at the line break
        // after the digits. Without this header the body counts as empty.
        if (const auto at = request.head.find("Content-Length: "); at != std::string::npos)
            contentLength = std::stoul(request.head.substr(at + 16));
        // The read that completed the head may have brought part of the body along; the loop below
        // fetches only the rest.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < contentLength) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.body.append(buffer, std::size_t(got));
        }
        {
            // Recorded before the answer is made, so waitForRequest returns while the client is
            // still waiting for its response.
            const std::lock_guard lock(mutex_);
            seenPaths_[request.path]++;
        }
        arrived_.notify_all();

        const auto found = routes_.find(request.path);
        const std::string answer = found == routes_.end() ? response("404 Not Found", "") : found->second(request);
        if (answer.empty()) {
            // Promises 500 bytes but sends the 5 of "start", so the client keeps waiting for the
            // rest while the connection stays open.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nstart";
            ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
            std::unique_lock lock(mutex_);
            stopped_.wait(lock, [&] { return stopping_; });
        } else {
            for (std::size_t sent = 0; sent < answer.size();) {
                // One send may take only part of a large answer. MSG_NOSIGNAL turns a connection
                // the client has dropped, for instance over its size cap, into an error return
                // instead of a SIGPIPE that ends the test program.
                const ssize_t wrote = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0)
                    break;
                sent += std::size_t(wrote);
            }
        }
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::map<std::string, Route> routes_;
    std::thread acceptor_;
    // Grows under the mutex; the destructor walks it without one, after the acceptor has ended.
    std::vector<std::thread> handlers_;
    // Guards the seen paths and the stop flag, which both condition variables wait on.
    std::mutex mutex_;
    std::condition_variable arrived_, stopped_;
    std::map<std::string, int> seenPaths_;
    bool stopping_ = false;
};

class HttpFetch : public ::testing::Test {
protected:
    HttpFetch()
    {
        for (LocalServer *server : {&site, &other}) {
            server->route("/hello", [](const Request &) {
                return response("200 OK", "hello", "Content-Type: text/plain\r\nX-Answer: 42\r\n");
            });
            // Sends the request back as the body, so a test can read which method, headers and
            // data arrived after redirects.
            server->route("/echo", [](const Request &request) { return response("200 OK", request.head + "\r\n\r\n" + request.body); });
        }
        site.route("/to-hello", [](const Request &) { return redirect("302 Found", "/hello"); });
        site.route("/to-outside", [this](const Request &) {
            return redirect("302 Found", "http://localhost:" + site.origin().substr(17) + "/hello");
        });
        site.route("/loop", [](const Request &) { return redirect("302 Found", "/loop"); });
        site.route("/see-other", [](const Request &) { return redirect("303 See Other", "/echo"); });
        site.route("/keep-method", [](const Request &) { return redirect("307 Temporary Redirect", "/echo"); });
        site.route("/to-other", [this](const Request &) { return redirect("307 Temporary Redirect", other.url("/echo")); });
        site.route("/big", [](const Request &) { return response("200 OK", std::string(2048, 'x')); });
        // No Content-Length here: the body ends when the connection closes, so its size is unknown
        // until it has been read.
        site.route("/big-unsized", [](const Request &) {
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(2048, 'x');
        });
        site.route("/large", [](const Request &) { return response("200 OK", std::string(5u << 20, 'y')); });
        site.route("/stall", [](const Request &) { return std::string(); });

        // The fetch scope admits the two local servers only.
        host::scope::ScopeRecord record;
        // The entries are bare origins, yet they have to admit the paths below them, such as
        // "/hello".
        record.allow = {json{{"url", site.origin()}}, json{{"url", other.origin()}}};
        // Shared because both nested lambdas outlive this constructor and need the scope at later
        // calls.
        const auto scope = std::make_shared<host::scope::UrlScope>(record);
        service = std::make_unique<host::HttpService>(
            [scope](const host::CallContext &) {
                return [scope](std::string_view url) { return scope->admits(url); };
            },
            limits);
        host::registerHttpCommands(table, *service);
    }

    // Like a page's call from the given window; the window matters because a request id works only
    // for the one that opened it.
    json call(const std::string &command, const json &args, const char *window = "pluginStore")
    {
        const auto *found = table.find("plugin:http|" + command);
        return std::get<host::CommandBody>(found->body)(args, host::CallContext{QString::fromLatin1(window), nullptr, {}});
    }

    std::string callError(const std::string &command, const json &args, const char *window = "pluginStore")
    {
        try {
            call(command, args, window);
        } catch (const std::exception &error) {
            return error.what();
        }
        return "(no error)";
    }

    struct Fetched {
        json head;
        std::string body;
    };

    // Takes one request through all its steps. An error at any of them leaves as an exception, so
    // callers need not know which step refused.
    Fetched fetch(json clientConfig)
    {
        const json rid = call("fetch", {{"clientConfig", clientConfig}});
        Fetched fetched;
        fetched.head = call("fetch_send", {{"rid", rid}});
        for (bool done = false; !done;) {
            const json part = call("fetch_read_body", {{"rid", rid}});
            // A chunk is base64 text, decoded and appended before "done" is tested, because the
            // last part may still carry data.
            fetched.body += QByteArray::fromBase64(QByteArray::fromStdString(part["chunk"].get<std::string>())).toStdString();
            done = part["done"].get<bool>();
        }
        return fetched;
    }

    std::string fetchError(json clientConfig)
    {
        try {
            fetch(std::move(clientConfig));
        } catch (const std::exception &error) {
            return error.what();
        }
        return "(no error)";
    }

    // The servers are declared before the service, so the service is destroyed first and they
    // outlive it.
    LocalServer site;
    LocalServer other;
    // The cap of 1024 bytes lies below the 2048 of the two big routes. Tests that need other
    // limits change this and build a new service.
    host::HttpLimits limits{1024, std::chrono::seconds(60), std::chrono::seconds(10)};
    std::unique_ptr<host::HttpService> service;
    host::CommandTable table;
};

TEST_F(HttpFetch, AFetchInsideTheScopeAnswersHeadAndBody)
{
    const auto fetched = fetch({{"method", "GET"}, {"url", site.url("/hello")}});
    EXPECT_EQ(fetched.head["status"], 200);
    EXPECT_EQ(fetched.head["statusText"], "OK");
    EXPECT_EQ(fetched.head["url"], site.url("/hello"));
    // Headers come as a list of name and value pairs, so the test searches for the pair and prints
    // the list if it is missing.
    EXPECT_NE(std::find(fetched.head["headers"].begin(), fetched.head["headers"].end(), json::array({"X-Answer", "42"})),
              fetched.head["headers"].end())
        << fetched.head["headers"].dump();
    EXPECT_EQ(fetched.body, "hello");
    // The body was handed out in full: the id is gone.
    EXPECT_EQ(callError("fetch_read_body", {{"rid", fetched.head["rid"]}}),
              "resource id " + fetched.head["rid"].dump() + " is invalid");
}

TEST_F(HttpFetch, RedirectsAreFollowedOnlyWhileTheyStayInTheScope)
{
    // Same port as the site but another host name: the scope compares the written host, not the
    // address it leads to.
    const std::string outside = "http://localhost:" + site.origin().substr(17) + "/hello";
    struct Case {
        const char *name;
        json config;
        std::string error; // empty: the fetch succeeds with STATUS and URL
        long status = 0;
        std::string url;
    };
    // A redirect out of the scope fails with the target's URL, not the first one. With
    // maxRedirections at 0 the 302 itself is the result, under the original URL.
    const Case cases[] = {
        {"inside", {{"url", site.url("/to-hello")}}, "", 200, site.url("/hello")},
        {"leaving", {{"url", site.url("/to-outside")}}, "url not allowed on the configured scope: " + outside},
        {"looping", {{"url", site.url("/loop")}, {"maxRedirections", 3}},
         "request to " + site.url("/loop") + " failed: too many redirects"},
        {"not followed", {{"url", site.url("/to-hello")}, {"maxRedirections", 0}}, "", 302, site.url("/to-hello")},
        {"first url outside", {{"url", outside}}, "url not allowed on the configured scope: " + outside},
        {"not http", {{"url", "file:///etc/passwd"}}, "url not allowed on the configured scope: file:///etc/passwd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error.empty()) {
            EXPECT_EQ(fetchError(c.config), c.error);
            continue;
        }
        const auto fetched = fetch(c.config);
        EXPECT_EQ(fetched.head["status"], c.status);
        EXPECT_EQ(fetched.head["url"], c.url);
    }
}

TEST_F(HttpFetch, RedirectsTreatMethodBodyAndCredentialsAsBrowsersDo)
{
    // The data is a list of byte values, so 'a', 'b', 'c' travel as 97, 98, 99.
    const json post = {{"method", "POST"},
                       {"headers", {{"Authorization", "Bearer secret"}, {"Content-Type", "text/plain"}}},
                       {"data", {'a', 'b', 'c'}}};
    json seeOther = post;
    seeOther["url"] = site.url("/see-other");
    const std::string afterSeeOther = fetch(seeOther).body;
    // A 303 turns the POST into a GET and drops the body; the credentials stay, since the target
    // is on the same origin.
    EXPECT_TRUE(afterSeeOther.starts_with("GET /echo ")) << afterSeeOther;
    EXPECT_FALSE(afterSeeOther.ends_with("abc")) << afterSeeOther;
    EXPECT_NE(afterSeeOther.find("Authorization: Bearer secret"), std::string::npos) << afterSeeOther;

    json keep = post;
    keep["url"] = site.url("/keep-method");
    const std::string afterKeep = fetch(keep).body;
    EXPECT_TRUE(afterKeep.starts_with("POST /echo ")) << afterKeep;
    // The echo route puts the blank line back between head and body, so this ending proves that
    // the body is exactly "abc".
    EXPECT_TRUE(afterKeep.ends_with("\r\n\r\nabc")) << afterKeep;

    json cross = post;
    cross["url"] = site.url("/to-other");
    const std::string afterCross = fetch(cross).body;
    EXPECT_TRUE(afterCross.starts_with("POST /echo ")) << afterCross;
    // The other server differs only in its port, which is enough to make it another origin: the
    // 307 keeps the method, but Authorization must go.
    EXPECT_EQ(afterCross.find("Authorization"), std::string::npos) << afterCross;
}

TEST_F(HttpFetch, BodiesBeyondTheCapFailWithOrWithoutALength)
{
    // The first path announces its 2048 bytes, the second does not, and both must end in the same
    // message.
    for (const char *path : {"/big", "/big-unsized"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetchError({{"url", site.url(path)}}),
                  "response of " + site.url(path) + " is larger than 1024 bytes");
    }
}

TEST_F(HttpFetch, ALargeBodyArrivesWholeInSeveralChunks)
{
    // 64 MiB, well above the 5 MiB body; the fixture's cap of 1024 bytes would refuse it.
    limits.maxBodyBytes = 64u << 20;
    service = std::make_unique<host::HttpService>(
        [](const host::CallContext &) { return [](std::string_view) { return true; }; }, limits);
    // Drops the commands bound to the service just replaced, so that the registration below starts
    // from an empty table.
    table = {};
    host::registerHttpCommands(table, *service);

    const json rid = call("fetch", {{"clientConfig", {{"url", site.url("/large")}}}});
    call("fetch_send", {{"rid", rid}});
    std::string body;
    int chunks = 0;
    // The counter also goes up after the part that reports done, so it equals the number of reads.
    for (bool done = false; !done; ++chunks) {
        const json part = call("fetch_read_body", {{"rid", rid}});
        body += QByteArray::fromBase64(QByteArray::fromStdString(part["chunk"].get<std::string>())).toStdString();
        done = part["done"].get<bool>();
    }
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(body, std::string(5u << 20, 'y'));
}

TEST_F(HttpFetch, CancellingARequestOnItsWayEndsItsSend)
{
    const json rid = call("fetch", {{"clientConfig", {{"url", site.url("/stall")}}}});
    // fetch_send blocks until the request ends, so it runs on its own thread while this one
    // cancels.
    auto sending = std::async(std::launch::async, [&] { return callError("fetch_send", {{"rid", rid}}); });
    // Without this wait the cancel could come before the request is sent, and the test would not
    // cover one on its way.
    site.waitForRequest("/stall");
    call("fetch_cancel", {{"rid", rid}});
    EXPECT_EQ(sending.get(), "request cancelled");
    // Cancelling also gives up the id, so a later send finds it unknown, not merely sent.
    EXPECT_EQ(callError("fetch_send", {{"rid", rid}}), "resource id " + rid.dump() + " is invalid");
}

TEST_F(HttpFetch, ARequestOverItsTimeLimitFails)
{
    // The stalled route sends nothing more, so only this limit can end the request.
    limits.totalTime = std::chrono::milliseconds(300);
    service = std::make_unique<host::HttpService>(
        [](const host::CallContext &) { return [](std::string_view) { return true; }; }, limits);
    table = {};
    host::registerHttpCommands(table, *service);
    EXPECT_EQ(fetchError({{"url", site.url("/stall")}}), "request to " + site.url("/stall") + " timed out");
}

TEST_F(HttpFetch, MalformedRequestsAndForeignIdsAreRefused)
{
    // The checks belong to fetch itself, before anything is sent. A line break inside a value
    // would otherwise begin a header of its own.
    EXPECT_EQ(callError("fetch", {{"clientConfig", {{"url", site.url("/hello")}, {"headers", {{"X-Evil", "a\r\nHost: b"}}}}}}),
              "invalid value of HTTP header X-Evil");
    EXPECT_EQ(callError("fetch", {{"clientConfig", {{"url", site.url("/hello")}, {"headers", {{"Bad Name", "x"}}}}}}),
              "invalid HTTP header name: \"Bad Name\"");
    // The message shows "GET /X" for "GET /x": the method is put in upper case before it is
    // checked.
    EXPECT_EQ(callError("fetch", {{"clientConfig", {{"url", site.url("/hello")}, {"method", "GET /x"}}}}),
              "invalid HTTP method: \"GET /X\"");
    // A byte ends at 255, so 300 is refused and the message names the offending element.
    EXPECT_EQ(callError("fetch", {{"clientConfig", {{"url", site.url("/hello")}, {"data", {1, 300}}}}}),
              "invalid args `data` for command `plugin:http|fetch`: invalid value: integer `300`, expected a byte");

    const json rid = call("fetch", {{"clientConfig", {{"url", site.url("/hello")}}}}, "pluginStore");
    // Another window gets the same answer as for an unknown id, and its attempt leaves the request
    // usable: the owner's send next still succeeds.
    EXPECT_EQ(callError("fetch_send", {{"rid", rid}}, "list"), "resource id " + rid.dump() + " is invalid");
    EXPECT_EQ(call("fetch_send", {{"rid", rid}}, "pluginStore")["status"], 200);
    // Still a known id here, since its body has not been read, hence a different message from the
    // one after fetch_cancel_body.
    EXPECT_EQ(callError("fetch_send", {{"rid", rid}}, "pluginStore"), "request " + rid.dump() + " was sent already");
    call("fetch_cancel_body", {{"rid", rid}}, "pluginStore");
    EXPECT_EQ(callError("fetch_read_body", {{"rid", rid}}, "pluginStore"), "resource id " + rid.dump() + " is invalid");
}

TEST(HttpGrantedScope, TheFetchGrantAdmitsTheConfiguredOriginsOverHttpsOnly)
{
    // Built without a scope function or limits, so the service falls back on its own.
    host::HttpService service;
    host::CommandTable table;
    host::registerHttpCommands(table, service);
    // Calls fetch alone, without fetch_send, so the outcome shows the scope check and needs no
    // answer from the named hosts.
    const auto fetch = [&](const std::string &url) -> std::string {
        const host::CallContext call{QStringLiteral("pluginStore"), nullptr, {6}}; // the scope of plugin:http|fetch
        try {
            std::get<host::CommandBody>(table.find("plugin:http|fetch")->body)({{"clientConfig", {{"url", url}}}}, call);
            return "admitted";
        } catch (const std::exception &error) {
            return error.what();
        }
    };
    EXPECT_EQ(fetch("https://raw.vellumine.invalid/marn/vellumine/plugins-list.json"), "admitted");
    EXPECT_EQ(fetch("http://raw.vellumine.invalid/plugins-list.json"),
              "url not allowed on the configured scope: http://raw.vellumine.invalid/plugins-list.json");
    // This host begins with the admitted one but goes on after it, so the host has to match as a
    // whole, not as a prefix.
    EXPECT_EQ(fetch("https://raw.vellumine.invalid.example.com/"),
              "url not allowed on the configured scope: https://raw.vellumine.invalid.example.com/");
}

} // namespace
