/*
 * Answers requests for the app: scheme from three sources, tried in a fixed order: held messages,
 * then folder routes, then the embedded front end. The first two return true once they have
 * replied to the job or failed it, and the next source is tried only on false, so a job gets one
 * answer. Bodies go back as open devices that are children of the job, which keeps them alive
 * while the engine reads and frees them with it. Paths stay percent-encoded up to the source that
 * answers.
 */
#include "host/app_scheme_handler.h"

#include "host/app_origin.h"
#include "host/asset_request.h"
#include "host/bridge_transport.h"
#include "host/held_messages.h"
#include "host/log.h"

#include <QBuffer>
#include <QMap>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vellumine::host {

namespace {
constexpr std::string_view kLogTarget = "vellumine_lib::host::app";
}

// Both arguments are kept as references, so they must outlive the handler.
AppSchemeHandler::AppSchemeHandler(const FrontEndAssets &assets, HeldMessages &held, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets), held_(held)
{
}

void AppSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Routes are tried in the order they were added and the first match answers, so a prefix that
// begins another one must be added after it. The prefix must end in "/", since matching cuts its
// last character to get the bare name.
void AppSchemeHandler::addFolderRoute(std::string prefix, FolderForName folderFor)
{
    folderRoutes_.push_back({std::move(prefix), std::move(folderFor)});
}

bool AppSchemeHandler::answerFromFolder(QWebEngineUrlRequestJob *job, std::string_view path) const
{
    for (const FolderRoute &route : folderRoutes_) {
        // With the prefix "/files/" the bare form is "/files". Both belong to the route, while
        // "/filesystem" matches neither and goes on to the next route.
        const std::string_view bare = std::string_view(route.prefix).substr(0, route.prefix.size() - 1);
        if (!path.starts_with(route.prefix) && path != bare)
            continue;
        // Starting as NotFound lets the bare name, which names no file, take the refusal branch
        // without a lookup.
        std::variant<FolderFile, FolderFileRefusal> file = FolderFileRefusal::NotFound;
        if (path != bare)
            file = resolveFolderFile(path.substr(route.prefix.size()), route.folderFor);
        if (const auto *refusal = std::get_if<FolderFileRefusal>(&file)) {
            if (*refusal == FolderFileRefusal::Outside)
                logWarn(kLogTarget, "refused a path outside its folder under " + route.prefix);
            job->fail(*refusal == FolderFileRefusal::Outside ? QWebEngineUrlRequestJob::RequestDenied
                                                             : QWebEngineUrlRequestJob::UrlNotFound);
            return true;
        }
        const FolderFile &found = std::get<FolderFile>(file);
        // A file can vanish or be unreadable after its path was resolved, so a failed open fails
        // the job instead of replying with a closed device.
        auto *device = new QFile(QString::fromStdString(found.path.string()), job);
        if (!device->open(QIODevice::ReadOnly))
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
        else
            job->reply(QByteArray::fromStdString(found.contentType), device);
        return true;
    }
    return false;
}

// False means only that the path is not under the held prefix. Past that test each outcome ends
// the job, so a refused request never falls through to the front end.
bool AppSchemeHandler::answerHeldMessage(QWebEngineUrlRequestJob *job, std::string_view path) const
{
    if (!path.starts_with(kHeldPathPrefix))
        return false;
    // Held texts are copied contents and answers: for the program's own pages only.
    if (!isAppContent(job->initiator())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return true;
    }
    const std::string ticket(path.substr(std::string_view(kHeldPathPrefix).size()));
    // A header that is absent reads as an empty value, so one test covers both a missing and an
    // empty key.
    const std::string page = job->requestHeaders().value(kPageKeyHeader).toStdString();
    // Only a window's own page interceptor sets the key: anything else is no page of a window.
    if (page.empty()) {
        logWarn(kLogTarget, "refused a held message to a request that carries no page's key");
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return true;
    }
    QByteArray text;
    // The ticket alone is not enough: the page's key goes along with it, and the two refusals end
    // the job here before any buffer is made.
    switch (held_.take(ticket, page, text)) {
    case HeldMessages::Take::Gone:
        logWarn(kLogTarget, "no held message has the ticket asked for: it was fetched, released or given up already");
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return true;
    case HeldMessages::Take::OtherPage:
        // Left in place for the page it was sent to.
        logWarn(kLogTarget, "refused a held message to a page it was not sent to");
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return true;
    case HeldMessages::Take::Taken:
        break;
    }
    auto *buffer = new QBuffer(job);
    // The data goes in before the open, because QBuffer ignores setData while it is open.
    buffer->setData(std::move(text));
    buffer->open(QIODevice::ReadOnly);
    // JSON texts and the parts of long strings alike: the page decodes them from their bytes.
    job->reply(QByteArrayLiteral("text/plain; charset=utf-8"), buffer);
    return true;
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String("localhost")) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // This array owns the bytes that the views below point into, so it has to live until the last
    // source has been asked.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (answerHeldMessage(job, std::string_view(path.constData(), std::size_t(path.size()))))
        return;
    if (answerFromFolder(job, std::string_view(path.constData(), std::size_t(path.size()))))
        return;
    // Asked last, because it falls back to the root page: asked earlier, it could answer a held or
    // folder path with that page.
    auto answer = answerAssetRequest(assets_, std::string_view(path.constData(), std::size_t(path.size())));
    if (!answer) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    // This form of setData copies the bytes, so the answer may go out of scope while the engine is
    // still reading.
    buffer->setData(reinterpret_cast<const char *>(answer->bytes.data()), qsizetype(answer->bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(answer->contentType), buffer);
}

} // namespace vellumine::host
