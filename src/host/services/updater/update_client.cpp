/*
 * Looks for a newer release and downloads it, over https alone. findUpdate takes the first
 * manifest that reads, and that one decides whether there is an update; downloadUpdate then
 * fetches the address the manifest names into memory and gives the bytes out once verifyMinisign
 * has accepted them. Both pass isHttpsUrl and the caller's cancel flag to performHttp, and report
 * failure by exception.
 */
#include "host/services/updater/update_client.h"

#include "host/command_error.h"

#include <QString>

namespace vellumine::host::updater {

namespace {

bool isHttpsUrl(std::string_view url)
{
    return url.size() > 8 && QString::fromUtf8(url.data(), 8).toLower() == u"https://";
}

std::string statusText(const HttpResponse &response)
{
    return response.statusText.empty() ? std::to_string(response.status)
                                       : std::to_string(response.status) + " " + response.statusText;
}

} // namespace

HttpLimits manifestLimits()
{
    HttpLimits limits;
    limits.maxBodyBytes = 1u << 20;
    limits.totalTime = std::chrono::seconds(30);
    limits.connectTime = std::chrono::seconds(10);
    return limits;
}

HttpLimits downloadLimits()
{
    HttpLimits limits;
    // 536870912 bytes, or 512 MiB. The body is held in memory as a whole, so this also bounds what
    // a download can take there.
    limits.maxBodyBytes = 512u << 20;
    limits.totalTime = std::chrono::hours(2);
    limits.connectTime = std::chrono::seconds(30);
    limits.stallTime = std::chrono::seconds(60);
    return limits;
}

std::optional<UpdateManifest> findUpdate(const std::vector<std::string> &endpoints, const SemanticVersion &current,
                                         std::string_view target, const std::atomic_bool &cancelled,
                                         const HttpLimits &limits)
{
    std::string failures;
    for (const auto &endpoint : endpoints) {
        // Reading the manifest is part of the attempt, so an answer that does not parse moves on
        // to the next endpoint just as a network failure does.
        try {
            HttpRequest request;
            request.url = endpoint;
            request.headers = {{"Accept", "application/json"}};
            const HttpResponse response = performHttp(request, isHttpsUrl, limits, cancelled);
            if (response.status != 200)
                throw CommandError("the manifest answered " + statusText(response));
            UpdateManifest manifest = readUpdateManifest(response.body, target);
            if (manifest.parsedVersion > current)
                return manifest;
            // An equal or older version ends the search too; later endpoints are not asked for a
            // second opinion.
            return std::nullopt;
        } catch (const std::exception &error) {
            // Without this, a cancelled request would be noted as the endpoint's failure and the
            // next endpoint would be tried.
            if (cancelled.load())
                throw CommandError("the update check was cancelled");
            failures += (failures.empty() ? "" : "; ") + endpoint + ": " + error.what();
        }
    }
    if (endpoints.empty())
        throw CommandError("no update endpoint is configured");
    throw CommandError("no update endpoint answered with a valid manifest (" + failures + ")");
}

std::string downloadUpdate(const UpdateManifest &update, const MinisignKey &key, const DownloadProgress &progress,
                           const std::atomic_bool &cancelled, const HttpLimits &limits)
{
    // Set anew by each headers call, so the body of an error answer is not shown as download
    // progress.
    bool started = false;
    HttpBodyObserver observer;
    observer.headers = [&](long status, std::optional<std::uint64_t> contentLength) {
        started = status == 200;
        if (started && progress.started)
            progress.started(contentLength);
    };
    observer.chunk = [&](std::size_t bytes) {
        if (started && progress.chunk)
            progress.chunk(bytes);
    };

    HttpRequest request;
    request.url = update.url;
    // The signature is checked over the exact bytes of the body, which is the archive as it was
    // signed.
    request.acceptCompressed = false;
    HttpResponse response = performHttp(request, isHttpsUrl, limits, cancelled, &observer);
    if (response.status != 200)
        throw CommandError("the update download answered " + statusText(response));

    verifyMinisign(asBytes(response.body), update.signature, key);
    // A member is not moved from by a plain return; without the move the whole archive would be
    // copied.
    return std::move(response.body);
}

} // namespace vellumine::host::updater
