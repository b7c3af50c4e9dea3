/*
 * Keeps each page fetch as a numbered resource that moves from created to sending to answered.
 * Creating one validates the whole configuration and stores the request; sending copies it out,
 * runs the blocking transfer without the lock and stores the body; reading then hands the body out
 * piece by piece until the entry is erased. The mutex guards the resource map and the id counter,
 * while cancellation reaches a running transfer through a shared atomic flag. Every lookup also
 * checks that the calling window owns the id.
 */
#include "host/services/http_service.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/scope/url_pattern.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace vellumine::host {

namespace {

using nlohmann::json;

bool isTokenCharacter(unsigned char c)
{
    // Letters, digits and the listed marks pass; spaces, colons, control characters and bytes from
    // 0x80 up do not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isToken(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenCharacter(c); });
}

// A value with a line break would start a header of its own.
bool isHeaderValue(const std::string &text)
{
    // The length 3 is given explicitly because the set itself contains a NUL, at which a plain C
    // string would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

HttpHeaders headersOf(const CommandArgs &config)
{
    HttpHeaders headers;
    const json *given = config.optionalValue("headers");
    if (!given)
        return headers;
    const auto add = [&](const json &name, const json &value) {
        if (!name.is_string() || !value.is_string())
            config.fail("headers", "expected pairs of strings");
        const std::string headerName = name.get<std::string>();
        const std::string headerValue = value.get<std::string>();
        if (!isToken(headerName))
            throw CommandError("invalid HTTP header name: " + json(headerName).dump());
        if (!isHeaderValue(headerValue))
            throw CommandError("invalid value of HTTP header " + headerName);
        headers.emplace_back(headerName, headerValue);
    };
    // The array form keeps the order and repeated names as given; the object form can hold each
    // name only once. Both go through the same checks, and the first bad entry fails the whole
    // request.
    if (given->is_array()) {
        for (const json &pair : *given) {
            if (!pair.is_array() || pair.size() != 2)
                config.fail("headers", "expected pairs of strings");
            add(pair[0], pair[1]);
        }
    } else if (given->is_object()) {
        for (const auto &[name, value] : given->items())
            add(json(name), value);
    } else {
        config.fail("headers", "invalid type: " + describeJsonValue(*given) + ", expected a sequence");
    }
    return headers;
}

std::optional<std::string> bodyOf(const CommandArgs &config)
{
    const json *given = config.optionalValue("data");
    if (!given)
        return std::nullopt;
    if (!given->is_array())
        config.fail("data", "invalid type: " + describeJsonValue(*given) + ", expected a sequence of bytes");
    std::string bytes;
    bytes.reserve(given->size());
    for (const json &byte : *given) {
        // Only integers from 0 to 255 pass, so 255 is taken while 256, -1 and 1.0 are refused. The
        // value becomes one raw byte, zero included, which is why the body is a string with a
        // length.
        if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255)
            config.fail("data", "invalid value: " + describeJsonValue(byte) + ", expected a byte");
        bytes.push_back(char(byte.get<int>()));
    }
    return bytes;
}

// Header bytes read as Latin-1, as a browser's fetch reads them; any byte then survives the JSON.
std::string latin1(const std::string &bytes)
{
    // The byte 0xE9, for instance, becomes the two UTF-8 bytes 0xC3 0xA9.
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toStdString();
}

json headersJson(const HttpHeaders &headers)
{
    json list = json::array();
    for (const auto &[name, value] : headers)
        list.push_back(json::array({latin1(name), latin1(value)}));
    return list;
}

std::uint32_t ridOf(const json &args, std::string_view command)
{
    return CommandArgs(args, command).resourceId();
}

} // namespace

UrlAdmission HttpService::grantedScope(const CallContext &call)
{
    // The scope is built once, from the numbers of this call, and shared by all copies of the
    // check. It can thus still judge redirects after the call that created the request has ended.
    auto scope = std::make_shared<scope::UrlScope>(scope::UrlScope::forCall(call.scopeNumbers));
    return [scope](std::string_view url) { return scope->admits(url); };
}

HttpService::HttpService(ScopeOfCall scope, HttpLimits limits) : scope_(std::move(scope)), limits_(limits) {}

std::map<std::uint32_t, HttpService::Resource>::iterator HttpService::find(std::uint32_t rid, const CallContext &call)
{
    const auto it = resources_.find(rid);
    // An id of another window gets the same answer as one that does not exist. The caller must
    // hold the mutex for as long as it uses the iterator.
    if (it == resources_.end() || it->second.owner != call.windowLabel)
        throw CommandError("resource id " + std::to_string(rid) + " is invalid");
    return it;
}

std::uint32_t HttpService::create(const json &clientConfig, const CallContext &call)
{
    if (!clientConfig.is_object())
        throw CommandError("invalid args `clientConfig` for command `plugin:http|fetch`: invalid type: " +
                           describeJsonValue(clientConfig) + ", expected a map");
    const CommandArgs config(clientConfig, "plugin:http|fetch");
    // Filled in locally and stored only at the end, so a configuration that fails any check uses
    // up no id and leaves no entry.
    Resource resource;
    resource.owner = call.windowLabel;
    resource.admits = scope_(call);
    HttpRequest &request = resource.request;
    request.method = config.optionalString("method").value_or("GET");
    // The transfer compares methods with upper-case names, so "post" has to become "POST" here.
    for (char &c : request.method)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!isToken(request.method))
        throw CommandError("invalid HTTP method: " + json(request.method).dump());
    // The normalised form is kept, not the text the page sent.
    request.url = admittedUrl(config.string("url"), resource.admits);
    request.headers = headersOf(config);
    request.body = bodyOf(config);
    // A value of 500 becomes 100 and -5 becomes 0; with 0 a redirect is itself the answer.
    if (const auto redirects = config.optionalInteger("maxRedirections"))
        request.maxRedirections = int(std::clamp<std::int64_t>(*redirects, 0, 100));
    // Zero or a negative number leaves the field unset, and the connect time of the limits
    // applies.
    if (const auto timeout = config.optionalInteger("connectTimeout"); timeout && *timeout > 0)
        request.connectTimeout = std::chrono::milliseconds(*timeout);

    const std::lock_guard lock(mutex_);
    const std::uint32_t rid = nextRid_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

json HttpService::send(std::uint32_t rid, const CallContext &call)
{
    HttpRequest request;
    UrlAdmission admits;
    std::shared_ptr<std::atomic_bool> cancelled;
    {
        const std::lock_guard lock(mutex_);
        auto &resource = find(rid, call)->second;
        // An id can be sent once. The stage changes under the same lock as this check, so of two
        // simultaneous sends one is refused.
        if (resource.stage != Stage::Created)
            throw CommandError("request " + std::to_string(rid) + " was sent already");
        resource.stage = Stage::Sending;
        // Copies are taken so that the transfer can run unlocked while other requests and cancels
        // proceed. The flag is shared, so it stays valid even if the entry goes away.
        request = resource.request;
        admits = resource.admits;
        cancelled = resource.cancelled;
    }
    try {
        HttpResponse response = performHttp(std::move(request), admits, limits_, *cancelled);
        const std::lock_guard lock(mutex_);
        const auto it = resources_.find(rid);
        // Checked again under the lock, because a cancel may arrive after the transfer has
        // finished but before its result is stored.
        if (it == resources_.end() || cancelled->load())
            throw CommandError("request cancelled");
        it->second.stage = Stage::Answered;
        it->second.body = std::move(response.body);
        return {{"status", response.status},
                {"statusText", response.statusText},
                {"headers", headersJson(response.headers)},
                {"url", response.url},
                {"rid", rid}};
    } catch (...) {
        // Unwinding has already released the lock taken inside the try block, so locking here
        // cannot deadlock. Whatever went wrong, the entry goes, and the id cannot be retried.
        const std::lock_guard lock(mutex_);
        resources_.erase(rid);
        throw;
    }
}

json HttpService::readBody(std::uint32_t rid, const CallContext &call)
{
    const std::lock_guard lock(mutex_);
    const auto it = find(rid, call);
    Resource &resource = it->second;
    if (resource.stage != Stage::Answered)
        throw CommandError("request " + std::to_string(rid) + " has no response yet");
    // With chunks of 4 MiB, a 10 MiB body comes as 4, 4 and 2 MiB, the third marked done. An empty
    // body gives one empty chunk that is already done.
    const std::size_t length = std::min(kChunkBytes, resource.body.size() - resource.offset);
    // The raw view copies nothing, but the base64 result owns its data, so the entry may be erased
    // below before the answer is built.
    const QByteArray chunk =
        QByteArray::fromRawData(resource.body.data() + resource.offset, qsizetype(length)).toBase64();
    resource.offset += length;
    const bool done = resource.offset >= resource.body.size();
    if (done)
        resources_.erase(it);
    return {{"chunk", chunk.toStdString()}, {"done", done}};
}

void HttpService::cancel(std::uint32_t rid, const CallContext &call)
{
    const std::lock_guard lock(mutex_);
    const auto it = find(rid, call);
    // The flag is set before the stage is looked at: an entry being sent must stay until its
    // sender sees the flag and erases it.
    it->second.cancelled->store(true);
    // A request on its way is dropped by its sender once libcurl has stopped.
    if (it->second.stage != Stage::Sending)
        resources_.erase(it);
}

void HttpService::cancelBody(std::uint32_t rid, const CallContext &call)
{
    const std::lock_guard lock(mutex_);
    const auto it = find(rid, call);
    // In the other stages there is no body to drop, so the call succeeds and changes nothing.
    if (it->second.stage == Stage::Answered)
        resources_.erase(it);
}

void registerHttpCommands(CommandTable &table, HttpService &service)
{
    table.add("plugin:http|fetch", RunOn::UiThread, [&service](const json &args, const CallContext &call) {
        return json(service.create(CommandArgs(args, "plugin:http|fetch").value("clientConfig"), call));
    });
    // Waits on the server: the page's other calls, its cancel among them, go on meanwhile.
    table.add("plugin:http|fetch_send", RunOn::Task, [&service](const json &args, const CallContext &call) {
        return service.send(ridOf(args, "plugin:http|fetch_send"), call);
    }, CommandLane::Beside);
    table.add("plugin:http|fetch_read_body", RunOn::Task, [&service](const json &args, const CallContext &call) {
        return service.readBody(ridOf(args, "plugin:http|fetch_read_body"), call);
    });
    table.add("plugin:http|fetch_cancel", RunOn::UiThread, [&service](const json &args, const CallContext &call) {
        service.cancel(ridOf(args, "plugin:http|fetch_cancel"), call);
        return json();
    });
    table.add("plugin:http|fetch_cancel_body", RunOn::UiThread, [&service](const json &args, const CallContext &call) {
        service.cancelBody(ridOf(args, "plugin:http|fetch_cancel_body"), call);
        return json();
    });
}

} // namespace vellumine::host
