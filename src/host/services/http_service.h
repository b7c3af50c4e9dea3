#pragma once

#include "host/call_context.h"
#include "host/services/http_transfer.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vellumine::host {

class CommandTable;

// The fetches that pages make, by resource id: `fetch` checks the URL against the call's scope and
// keeps the request; `fetch_send` runs it (on a worker) and answers the head; `fetch_read_body`
// hands the body out in chunks; `fetch_cancel` and `fetch_cancel_body` drop it. An id belongs to
// the window that made it. Thread-safe.
class HttpService {
public:
    // The URL admission of one call, from the scope numbers of its grant.
    using ScopeOfCall = std::function<UrlAdmission(const CallContext &call)>;

    // Raw bytes per `fetch_read_body` answer (sent as base64).
    static constexpr std::size_t kChunkBytes = 4u << 20;

    // The fetch scope of the grants (scopes 6 to 10).
    static UrlAdmission grantedScope(const CallContext &call);

    explicit HttpService(ScopeOfCall scope = grantedScope, HttpLimits limits = {});

    std::uint32_t create(const nlohmann::json &clientConfig, const CallContext &call);
    // Blocks until the response head and its whole body (within the limits) are in.
    nlohmann::json send(std::uint32_t rid, const CallContext &call);
    // {chunk: base64 text, done: boolean}; after the last chunk the id is gone.
    nlohmann::json readBody(std::uint32_t rid, const CallContext &call);
    void cancel(std::uint32_t rid, const CallContext &call);
    void cancelBody(std::uint32_t rid, const CallContext &call);

private:
    enum class Stage { Created, Sending, Answered };
    struct Resource {
        QString owner;
        Stage stage = Stage::Created;
        HttpRequest request;
        UrlAdmission admits;
        std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
        std::string body;
        std::size_t offset = 0;
    };

    std::map<std::uint32_t, Resource>::iterator find(std::uint32_t rid, const CallContext &call);

    ScopeOfCall scope_;
    HttpLimits limits_;
    std::mutex mutex_;
    std::map<std::uint32_t, Resource> resources_;
    std::uint32_t nextRid_ = 1;
};

// plugin:http|fetch {clientConfig: {method?, url, headers?: [[name, value], ...], data?: [byte, ...] | null,
//   maxRedirections?, connectTimeout? (ms)}} -> rid,
// plugin:http|fetch_send {rid} -> {status, statusText, headers: [[name, value], ...], url, rid},
// plugin:http|fetch_read_body {rid} -> {chunk, done}, plugin:http|fetch_cancel {rid},
// plugin:http|fetch_cancel_body {rid}. See frontend/src/host/http.ts.
void registerHttpCommands(CommandTable &table, HttpService &service);

} // namespace vellumine::host
