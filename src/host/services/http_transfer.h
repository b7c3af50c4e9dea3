#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumine::host {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
    // 0: a redirect is answered as it is.
    int maxRedirections = 10;
    std::optional<std::chrono::milliseconds> connectTimeout;
    // Off: the body arrives as sent, so its length matches Content-Length.
    bool acceptCompressed = true;
};

struct HttpResponse {
    long status = 0;
    std::string statusText;
    HttpHeaders headers;
    // Where the last hop went.
    std::string url;
    std::string body;
};

struct HttpLimits {
    std::size_t maxBodyBytes = 64u << 20;
    std::chrono::milliseconds totalTime = std::chrono::minutes(5);
    std::chrono::milliseconds connectTime = std::chrono::seconds(30);
    // Fails a transfer that receives nothing for this long; 0: no such limit.
    std::chrono::seconds stallTime{0};
};

// Told about the last hop's response as it arrives (on the calling thread).
struct HttpBodyObserver {
    // Its headers are in: the status and the announced length, if any.
    std::function<void(long status, std::optional<std::uint64_t> contentLength)> headers;
    // BYTES more of its body arrived.
    std::function<void(std::size_t bytes)> chunk;
};

// Whether a request may go to this URL (the fetch scope of the call).
using UrlAdmission = std::function<bool(std::string_view url)>;

// Runs REQUEST with libcurl (http and https only, the system's CA store). Redirects are followed by
// hand so that every hop passes ADMITS first; a hop it refuses fails with
// "url not allowed on the configured scope: " + URL, like the first URL. Bodies beyond the limit,
// the time limit and CANCELLED fail the request. Blocks: call it on a worker thread. Throws CommandError.
HttpResponse performHttp(HttpRequest request, const UrlAdmission &admits, const HttpLimits &limits,
                         const std::atomic_bool &cancelled, const HttpBodyObserver *observer = nullptr);

// URL in the one form that both the scope check and libcurl read alike; throws the scope error
// when it is not an absolute http(s) URL or ADMITS refuses it.
std::string admittedUrl(std::string_view url, const UrlAdmission &admits);

// "OK", "Not Found", ...; empty for codes without a common reason.
std::string_view statusReason(long status);

} // namespace vellumine::host
