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

namespace vellumine::host {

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
        logWarn("vellumine_lib::host::asset", "refused a local file to " + initiator.toStdString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl url = job->requestUrl();
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    const auto path = assetPathFromUrlPath(std::string_view(encoded.constData(), std::size_t(encoded.size())));
    if (url.host() != QLatin1String("localhost") || !path || (scopeCheck_ && !scopeCheck_(*path))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }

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
