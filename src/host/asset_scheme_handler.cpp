#include "host/asset_scheme_handler.h"

#include "host/app_origin.h"
#include "host/asset_file.h"
#include "host/asset_path.h"
#include "host/log.h"
#include "host/path_threads.h"
#include "host/services/readable_file.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace vellumine::host {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::host::asset";

struct OpenedAsset {
    int fd = -1; // open, a regular file; -1 when it could not be
    qint64 size = 0;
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
    // Opened without waiting: a named pipe in the file's place fails at once.
    ReadableFile file(path);
    if (file.error() == ENOENT || file.error() == ENOTDIR) {
        opened.failure = QWebEngineUrlRequestJob::UrlNotFound;
        return opened;
    }
    if (!file.isRegular())
        return opened;
    static const QMimeDatabase mimeDatabase;
    opened.type = mimeDatabase.mimeTypeForFile(QString::fromStdString(path)).name().toUtf8();
    opened.size = file.size();
    opened.fd = file.release();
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

    if (!readThreads_) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The job lives on the GUI thread and may go (its page closed) while the file is looked at.
    const QPointer<QWebEngineUrlRequestJob> pending(job);
    PathThreads &threads = *readThreads_;
    threads.start({*path}, [pending, path = *path, scopeCheck = scopeCheck_, refuse, &threads] {
        auto opened = std::make_shared<OpenedAsset>(openAsset(path, scopeCheck));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending, opened, refuse, path, &threads] {
                if (!opened->refusal.empty()) {
                    if (pending)
                        refuse(opened->refusal);
                    return;
                }
                if (opened->fd < 0) {
                    if (pending)
                        pending->fail(opened->failure);
                    return;
                }
                // Made even for a job gone meanwhile: the file then closes on the path threads.
                auto *file = new AssetFile(opened->fd, opened->size, path, threads);
                if (!pending) {
                    delete file;
                    return;
                }
                file->setParent(pending);
                pending->reply(opened->type, file);
            },
            Qt::QueuedConnection);
    }, PathEffect::Looks);
}

} // namespace vellumine::host
