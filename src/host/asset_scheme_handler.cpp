#include "host/asset_scheme_handler.h"

#include "host/app_origin.h"
#include "host/asset_path.h"
#include "host/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <filesystem>
#include <memory>

namespace vellumine::host {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::host::asset";

struct OpenedAsset {
    QFile *file = nullptr; // open, without a parent; null when it could not be
    QByteArray type;
    QWebEngineUrlRequestJob::Error failure = QWebEngineUrlRequestJob::RequestFailed;
    std::string refusal; // why the scope refuses the path
};

OpenedAsset openAsset(const std::string &path, const AssetSchemeHandler::ScopeCheck &scopeCheck)
{
    OpenedAsset opened;
    if (!scopeCheck || !scopeCheck(path)) {
        opened.refusal = std::filesystem::path(path).filename().string() + " is outside the asset scope";
        return opened;
    }
    const QString localPath = QString::fromStdString(path);
    const QFileInfo info(localPath);
    if (!info.exists()) {
        opened.failure = QWebEngineUrlRequestJob::UrlNotFound;
        return opened;
    }
    auto file = std::make_unique<QFile>(localPath);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly))
        return opened;
    static const QMimeDatabase mimeDatabase;
    opened.type = mimeDatabase.mimeTypeForFile(info).name().toUtf8();
    opened.file = file.release();
    return opened;
}

} // namespace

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

    // The job lives on the GUI thread and may go (its page closed) while the file is looked at.
    const QPointer<QWebEngineUrlRequestJob> pending(job);
    auto read = [pending, path = *path, scopeCheck = scopeCheck_, refuse] {
        auto opened = std::make_shared<OpenedAsset>(openAsset(path, scopeCheck));
        if (opened->file)
            opened->file->moveToThread(QCoreApplication::instance()->thread());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending, opened, refuse] {
                std::unique_ptr<QFile> file(opened->file);
                if (!pending)
                    return;
                if (!opened->refusal.empty())
                    return refuse(opened->refusal);
                if (!file) {
                    pending->fail(opened->failure);
                    return;
                }
                file->setParent(pending);
                pending->reply(opened->type, file.release());
            },
            Qt::QueuedConnection);
    };
    if (readThreads_)
        readThreads_->start(std::move(read));
    else
        read();
}

} // namespace vellumine::host
