/*
 * Downloads a page over HTTP or HTTPS only until its title is known. The client passes header
 * lines to one callback, which settles the status and Content-Type, and body pieces to another,
 * which decodes them and feeds the title search. Both share one Exchange and end the transfer
 * early by returning 0, leaving the reason in its stop field; fetchPageTitle reads that reason
 * before the client's result code. A process-wide flag makes running and later fetches fail once
 * it is set.
 */
#include "commands/web/page_title_fetch.h"

#include "commands/web/content_type.h"
#include "commands/web/encoding.h"
#include "commands/web/page_title.h"
#include "commands/web/text_decoder.h"
#include "config/app_identity.h"
#include "host/command_error.h"
#include "host/utf8_decoder.h"

#include <curl/curl.h>

#include <atomic>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace vellumine::commands::web {

namespace {

constexpr long kTimeLimitMs = 10'000;
constexpr long kMaxRedirects = 10;

const std::string kUserAgent = std::string(config::kProductName) + "/" + std::string(config::kVersion);

struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, CurlDeleter>;
using UrlHandle = std::unique_ptr<CURLU, CurlDeleter>;

// Why the transfer was stopped from a callback rather than by the client.
enum class Stop { None, NotFound, TitleClosed, CapReached };

// One exchange: the head of the response in hand, and the body as it is decoded.
struct Exchange {
    // Borrowed from the EasyHandle in fetchPageTitle, so that the callbacks can ask for the
    // status.
    CURL *handle = nullptr;

    // The current response's head; a redirect or an interim response starts a new one.
    std::optional<std::string> contentType;
    bool hasLocation = false;
    bool headEnded = false;

    // Made at the first body piece, because the encoding is known only once the final head has
    // been read.
    std::optional<TextDecoder> decoder;
    TitleSearch search;
    std::size_t bodyBytes = 0;
    // The client reports a callback's early stop as a write error, whether the title was found or
    // not, so the real reason is kept here.
    Stop stop = Stop::None;
};

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

long responseCode(CURL *handle)
{
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view trimFieldValue(std::string_view value)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && isSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back()))
        value.remove_suffix(1);
    return value;
}

// Receives one complete header line per call. Returning anything but the length makes the client
// abort the transfer.
std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &exchange = *static_cast<Exchange *>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);

    // A status line opens a new head, so what a redirect or interim response declared must not
    // leak into the next one.
    if (line.starts_with("HTTP/")) {
        exchange.contentType.reset();
        exchange.hasLocation = false;
        exchange.headEnded = false;
        return length;
    }
    if (exchange.headEnded)
        return length; // trailers
    if (line == "\r\n" || line == "\n") {
        exchange.headEnded = true;
        const long status = responseCode(exchange.handle);
        // Interim responses and the redirects the client follows are not the final answer.
        const bool followed = status >= 300 && status <= 399 && exchange.hasLocation;
        if (status >= 100 && status <= 199)
            return length;
        // A 404 ends here before its body is read, as does a 304 without a Location. A 302 with a
        // Location goes on to its target.
        if (!isSuccess(status) && !followed) {
            exchange.stop = Stop::NotFound;
            return 0;
        }
        return length;
    }
    if (line.front() == ' ' || line.front() == '\t')
        return length; // a folded continuation belongs to a header already seen
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return length;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimFieldValue(line.substr(colon + 1));
    // Within one head the first Content-Type wins; later ones are ignored.
    if (equalsIgnoringCase(name, "content-type") && !exchange.contentType)
        exchange.contentType = std::string(value);
    else if (equalsIgnoringCase(name, "location") && !value.empty())
        exchange.hasLocation = true;
    return length;
}

const Encoding &encodingOf(const std::optional<std::string> &contentType)
{
    // Three cases end in UTF-8: no header, no usable charset, and a label that is not known.
    // "text/html; charset=latin1" gives windows-1252.
    const std::optional<std::string> charset = contentType ? charsetOfContentType(*contentType) : std::nullopt;
    const Encoding *encoding = encodingForLabel(charset.value_or("utf-8"));
    return encoding ? *encoding : utf8Encoding();
}

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto &exchange = *static_cast<Exchange *>(user);
    const std::size_t length = size * count;
    if (!exchange.decoder) {
        // A final status the head did not settle (a redirect the client did not take).
        if (!isSuccess(responseCode(exchange.handle))) {
            exchange.stop = Stop::NotFound;
            return 0;
        }
        exchange.decoder.emplace(encodingOf(exchange.contentType));
    }
    // Takes no more than the room left under the cap: with 100 bytes left, a piece of 4096 is cut
    // to 100. The subtraction cannot wrap, since the transfer stops as soon as the cap is reached.
    const std::size_t taken = std::min(length, kTitleBodyCap - exchange.bodyBytes);
    std::string text;
    exchange.decoder->decode(std::string_view(data, taken), text);
    exchange.search.append(text);
    exchange.bodyBytes += taken;
    // Tested before the cap, so that a title completed by the last permitted bytes still counts.
    if (exchange.search.closed()) {
        exchange.stop = Stop::TitleClosed;
        return 0;
    }
    if (exchange.bodyBytes >= kTitleBodyCap) {
        exchange.stop = Stop::CapReached;
        return 0;
    }
    return length;
}

// Shared by all fetches and atomic because it may be set while a fetch runs on another thread.
// Nothing here resets it.
std::atomic_bool titleFetchesAbandoned{false};

// Asked by the client about once a second and on every piece received: a fetch ends as soon as
// the program does.
int keepGoing(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Any value but 0 makes the client end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return titleFetchesAbandoned.load() ? 1 : 0;
}

bool clientReady()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // failure is remembered too and not tried again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

[[noreturn]] void failWith(std::string_view clientText)
{
    // Server-supplied bits (a redirect target) may reach the text; the answer must stay UTF-8.
    throw host::CommandError(host::replaceInvalidUtf8(clientText));
}

// The link as a URL the client will send as it stands: absolute, with a host. Tabs and line breaks
// are dropped and the ends trimmed the way a browser reads a typed address.
UrlHandle parseUrl(const std::string &link)
{
    std::string text;
    for (const char c : link)
        if (c != '\t' && c != '\n' && c != '\r')
            text += c;
    // The cast matters: where char is signed, bytes of non-ASCII characters would compare as
    // negative and be trimmed as well.
    const auto isC0OrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isC0OrSpace(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isC0OrSpace(text[start]))
        ++start;
    text.erase(0, start);

    UrlHandle url(curl_url());
    if (!url)
        failWith(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    // No flag supplies a missing scheme, so "example.com/a" is refused. The encoding flag lets a
    // link with inner spaces through by escaping them.
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE))
        failWith(curl_url_strerror(code));
    char *host = nullptr;
    const CURLUcode hostCode = curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
    // Only the presence of a host matters. The copy is released before the check, and curl_free
    // accepts the null left by a failure.
    curl_free(host);
    if (hostCode != CURLUE_OK)
        failWith(curl_url_strerror(hostCode));
    return url;
}

} // namespace

void abandonTitleFetches()
{
    titleFetchesAbandoned.store(true);
}

std::string fetchPageTitle(const std::string &link)
{
    if (!clientReady())
        failWith(curl_easy_strerror(CURLE_FAILED_INIT));
    // Declared before the easy handle, and so destroyed after it: the handle refers to this URL
    // for as long as it is in use.
    const UrlHandle url = parseUrl(link);
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        failWith(curl_easy_strerror(CURLE_FAILED_INIT));

    Exchange exchange;
    exchange.handle = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *h = handle.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kTimeLimitMs);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent.c_str());
    // Keeps the client from using signals for its timeouts, which would be unsuitable with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the page's head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    // Progress reports are off by default, and without this line keepGoing would not be called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, keepGoing);

    // Spares a fetch that begins after the flag was set from opening a connection at all.
    if (titleFetchesAbandoned.load())
        failWith(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
    const CURLcode result = curl_easy_perform(h);
    // Comes before the result check, because a transfer stopped by a callback has an error code
    // even when the title was found.
    switch (exchange.stop) {
    case Stop::NotFound:
    case Stop::CapReached:
        return kTitleNotFound;
    case Stop::TitleClosed:
        // TitleClosed is set only after closed() was true, so the optional holds a value here.
        return *exchange.search.title();
    case Stop::None:
        break;
    }
    // The buffer has the more specific message but may stay empty, in which case the general text
    // for the code is used.
    if (result != CURLE_OK)
        failWith(errorText[0] ? std::string_view(errorText) : std::string_view(curl_easy_strerror(result)));
    // onBody does not run for a response without a body, so the status is checked here again.
    if (!isSuccess(responseCode(h)))
        return kTitleNotFound;

    std::string rest;
    // Lets the decoder hand over what it still held at the end of the input, before the last
    // search.
    if (exchange.decoder)
        exchange.decoder->finish(rest);
    exchange.search.append(rest);
    // An empty title is returned as an empty string; only a missing marker gives the not-found
    // text.
    return exchange.search.title().value_or(kTitleNotFound);
}

} // namespace vellumine::commands::web
