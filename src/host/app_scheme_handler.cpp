#include "host/app_scheme_handler.h"

#include "host/asset_request.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vellumine::host {

AppSchemeHandler::AppSchemeHandler(const FrontEndAssets &assets, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets)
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

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String("localhost")) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    auto answer = answerAssetRequest(assets_, std::string_view(path.constData(), std::size_t(path.size())));
    if (!answer) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<const char *>(answer->bytes.data()), qsizetype(answer->bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(answer->contentType), buffer);
}

} // namespace vellumine::host
