#include "host/asset_scheme_handler.h"

#include "host/app_origin.h"
#include "host/asset_path.h"
#include "host/log.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <filesystem>

namespace vellumine::host {

namespace {
constexpr std::string_view kTarget = "vellumine_lib::host::asset";
}

AssetSchemeHandler::AssetSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

void AssetSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // Only the program's own pages read local files; a request from any other page, and one that no
    // page made (an address typed into a developer tool), is refused before the path is looked at.
    if (!isAppContent(job->initiator())) {
        const QUrl origin = job->initiator();
        const QByteArray initiator = origin.isEmpty() ? QByteArrayLiteral("no page") : origin.toEncoded();
        logWarn(kTarget, "refused a local file to " + initiator.toStdString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // A refusal names the file at most: the paths of copied files stay out of the log.
    const auto refuse = [job](const std::string &why) {
        logWarn(kTarget, "refused a local file: " + why);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    };
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String("localhost"))
        return refuse("the host is not localhost");
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    const auto path = assetPathFromUrlPath(std::string_view(encoded.constData(), std::size_t(encoded.size())));
    if (!path)
        return refuse("the path is empty or climbs with \"..\"");
    if (!scopeCheck_ || !scopeCheck_(*path))
        return refuse(std::filesystem::path(*path).filename().string() + " is outside the asset scope");

    const QString localPath = QString::fromStdString(*path);
    const QFileInfo info(localPath);
    if (!info.exists()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(localPath, job);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    static const QMimeDatabase mimeDatabase;
    const QByteArray type = mimeDatabase.mimeTypeForFile(info).name().toUtf8();
    job->reply(type, file);
}

} // namespace vellumine::host
