/*
 * Performs one HTTP request with libcurl, following redirects itself so that every target passes
 * the same URL admission as the first address. Each hop uses a fresh curl handle whose callbacks
 * collect headers and body into a Transfer, enforce the size limit and watch the cancel flag.
 * Between hops the method, body and headers are adapted to the redirect, and one deadline covers
 * the whole chain. Failures surface as CommandError; an HTTP error status is an ordinary response.
 */
#include "host/services/http_transfer.h"

#include "config/test_settings.h"
#include "host/command_error.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>

namespace vellumine::host {

namespace {

using Clock = std::chrono::steady_clock;

void startCurl()
{
    // The static makes the global initialisation run once, even with several threads arriving
    // together. A failure is remembered too, so later calls throw without trying again.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started)
        throw CommandError("the HTTP client could not start");
}

CommandError refused(std::string_view url)
{
    return CommandError("url not allowed on the configured scope: " + std::string(url));
}

std::string lowerCase(std::string text)
{
    // Only ASCII letters change; bytes from 0x80 up pass through, so UTF-8 sequences stay whole.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
    return text;
}

std::string stripBrackets(std::string host)
{
    // libcurl reports an IPv6 host as "[::1]" and QUrl as "::1"; without this the two could not be
    // compared.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// libcurl's own reading of the URL's host, to be sure it connects where the scope looked.
std::string curlHost(const std::string &url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // Failure yields an empty host. An admitted URL must have a host, so the comparison there then
    // fails and the URL is refused.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char *host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return {};
    std::string result(host);
    // The string was allocated by libcurl and has to be freed by it, after the copy above.
    curl_free(host);
    return lowerCase(stripBrackets(result));
}

std::string originOf(const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url));
    const QString scheme = parsed.scheme().toLower();
    // The default port is filled in, so an https address without a port and the same one with port
    // 443 count as one origin.
    const int port = parsed.port(scheme == u"https" ? 443 : 80);
    return (scheme + QStringLiteral("://") + parsed.host() + u':' + QString::number(port))
        .toLower()
        .toStdString();
}

bool sameName(const std::string &a, std::string_view b)
{
    // The second name must already be in lower case, as the lists passed to removeHeaders are;
    // only the first is folded.
    return a.size() == b.size() && lowerCase(a) == b;
}

void removeHeaders(HttpHeaders &headers, std::initializer_list<std::string_view> names)
{
    std::erase_if(headers, [&](const auto &header) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return sameName(header.first, name); });
    });
}

std::string sizeText(std::size_t bytes)
{
    // Whole mebibytes are shortened: 4194304 gives "4 MiB", while 1500000 stays "1500000 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool isRedirect(long status)
{
    // Other 3xx codes, such as 300 and 304, are handed back as ordinary answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state of one hop, reached by the libcurl callbacks through their user pointer. The handle,
// flag and observer are borrowed and must outlive the transfer.
struct Transfer {
    CURL *easy = nullptr;
    std::string body;
    HttpHeaders headers;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    const std::atomic_bool *cancelled = nullptr;
    // Set on the hop whose response is the answer (no redirect that will be followed).
    const HttpBodyObserver *observer = nullptr;
    bool followsRedirects = false;
    bool observed = false;
};

// At the blank line that ends a response's headers: tell the observer, unless a redirect we follow.
void headersEnded(Transfer &transfer)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim 1xx responses end with a blank line too, but are not the answer. A 302 is reported
    // only when redirects are switched off for this request.
    if (!transfer.observer || status < 200 || (transfer.followsRedirects && isRedirect(status)))
        return;
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.observed = true;
    // libcurl gives -1 when the server announced no length, which the observer sees as an empty
    // optional.
    if (transfer.observer->headers)
        transfer.observer->headers(status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    // The limit itself is allowed; one byte more is not. The count is of bytes as delivered, after
    // any decompression, so a small compressed response that expands past the limit is caught
    // here.
    if (transfer.body.size() + bytes > transfer.maxBodyBytes) {
        transfer.tooLarge = true;
        return 0; // stops the transfer
    }
    transfer.body.append(data, bytes);
    // Bodies of redirects that will be followed are collected but not reported, because their
    // headers never set the flag.
    if (transfer.observed && transfer.observer->chunk)
        transfer.observer->chunk(bytes);
    return bytes;
}

std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty()) {
        headersEnded(transfer);
    } else if (line.starts_with("HTTP/")) {
        transfer.headers.clear(); // a new response begins (after "100 Continue", say)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        transfer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return bytes;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A value other than 0 makes libcurl abort the transfer. This is how a cancel from another
    // thread takes effect.
    return static_cast<Transfer *>(user)->cancelled->load() ? 1 : 0;
}

struct Hop {
    long status = 0;
    std::string redirect;
    Transfer transfer;
};

// Makes a single request and returns its status, its response and the address it redirects to, if
// any. It throws when cancelled, too large, timed out or failed.
Hop performHop(const HttpRequest &request, const HttpLimits &limits, std::chrono::milliseconds remaining,
               const std::atomic_bool &cancelled, const HttpBodyObserver *observer)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy)
        throw CommandError("request to " + request.url + " failed: the HTTP client could not start");
    CURL *h = easy.get();
    Hop hop;
    hop.transfer.maxBodyBytes = limits.maxBodyBytes;
    hop.transfer.cancelled = &cancelled;
    hop.transfer.easy = h;
    hop.transfer.observer = observer;
    hop.transfer.followsRedirects = request.maxRedirections > 0;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Restricts libcurl itself to the two schemes that admittedUrl accepts.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Only a build configured for tests trusts a CA of its own (a test server's).
    if (const auto caFile = config::testSetting(config::kTestExtraCaFile)) {
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile->c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // Were libcurl to follow redirects on its own, their targets would never meet the scope check.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    if (request.acceptCompressed)
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (limits.stallTime.count() > 0) {
        // Gives up when the speed stays below one byte per second for the stall time; this ends as
        // a timeout.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(limits.stallTime.count()));
    }
    // Refuses early when the announced length is too large; onBody covers responses that announce
    // none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.value_or(limits.connectTime).count()));
    // Zero would mean no time limit to libcurl, hence at least 1 ms.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<std::int64_t>(1, remaining.count())));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop.transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop.transfer);
    // Without this libcurl never calls onProgress, and cancelling would not interrupt the
    // transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop.transfer);

    // Tested first because a HEAD response has no body to wait for, whatever length it announces;
    // a body given with the request is not sent.
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        // The explicit size lets the body contain zero bytes. libcurl does not copy the data, so
        // the request must stay unchanged until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        // Setting the post fields selects POST; other methods, PUT for example, replace just the
        // verb and still send the body.
        if (request.method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto &[name, value] : request.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
        if (!headers)
            throw CommandError("request to " + request.url + " failed: out of memory");
    }
    // libcurl keeps only the pointer, so the list has to live until the transfer is over.
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode result = curl_easy_perform(h);
    // The order matters: a cancel or an oversized body makes a callback stop libcurl, whose own
    // code would then name only an aborted transfer or a write error.
    if (cancelled.load())
        throw CommandError("request cancelled");
    if (hop.transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw CommandError("response of " + request.url + " is larger than " + sizeText(limits.maxBodyBytes));
    if (result == CURLE_OPERATION_TIMEDOUT)
        throw CommandError("request to " + request.url + " timed out");
    if (result != CURLE_OK)
        throw CommandError("request to " + request.url + " failed: " +
                           (errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result))));

    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
    char *location = nullptr;
    // libcurl has already resolved a relative Location against the request's URL. The string
    // belongs to the handle, so it is copied before the handle is cleaned up.
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        hop.redirect = location;
    return hop;
}

} // namespace

// Returns the fully encoded form of an absolute http or https URL, or throws. Callers must use the
// result, because that is the text whose host was compared with libcurl's reading.
std::string admittedUrl(std::string_view url, const UrlAdmission &admits)
{
    startCurl();
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        throw refused(url);
    const std::string normalised = parsed.toString(QUrl::FullyEncoded).toStdString();
    // Both spellings must be admitted, so encoding differences cannot turn a refused address into
    // an accepted one.
    if (!admits(url) || !admits(normalised))
        throw refused(url);
    if (curlHost(normalised) != stripBrackets(parsed.host(QUrl::FullyEncoded).toLower().toStdString()))
        throw refused(url);
    return normalised;
}

HttpResponse performHttp(HttpRequest request, const UrlAdmission &admits, const HttpLimits &limits,
                         const std::atomic_bool &cancelled, const HttpBodyObserver *observer)
{
    // Checked here as well, so that a caller who skipped the check is covered too.
    request.url = admittedUrl(request.url, admits);
    // One deadline for all hops: with 30 seconds in total, a first hop of 12 leaves 18 for the
    // rest.
    const auto deadline = Clock::now() + limits.totalTime;
    for (int redirects = 0;; ++redirects) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            throw CommandError("request to " + request.url + " timed out");
        Hop hop = performHop(request, limits, remaining, cancelled, observer);

        const bool redirect = isRedirect(hop.status);
        // A redirect is returned as the answer when it names no target or when the request allows
        // none.
        if (!redirect || hop.redirect.empty() || request.maxRedirections <= 0) {
            HttpResponse response;
            response.status = hop.status;
            response.statusText = std::string(statusReason(hop.status));
            response.headers = std::move(hop.transfer.headers);
            response.url = request.url;
            response.body = std::move(hop.transfer.body);
            return response;
        }
        // With a maximum of 2, the redirects met at counts 0 and 1 are followed and a third one
        // throws.
        if (redirects >= request.maxRedirections)
            throw CommandError("request to " + request.url + " failed: too many redirects");

        const std::string next = admittedUrl(hop.redirect, admits);
        // Browsers turn these into a GET without a body; 307 and 308 repeat the request as it was.
        if ((hop.status == 303 && request.method != "HEAD") ||
            ((hop.status == 301 || hop.status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
            removeHeaders(request.headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
        }
        // Credentials meant for one site are not handed to another.
        if (originOf(next) != originOf(request.url))
            removeHeaders(request.headers, {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"});
        // Assigned last, since the origin comparison above needs the address just left.
        request.url = next;
    }
}

std::string_view statusReason(long status)
{
    static const std::map<long, std::string_view> reasons = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    };
    const auto it = reasons.find(status);
    // An unknown status gives empty text. The views point at string literals, so callers may keep
    // them.
    return it == reasons.end() ? std::string_view() : it->second;
}

} // namespace vellumine::host
