#include "host/page_request_stamp.h"

#include "host/app_origin.h"
#include "host/held_messages.h"

namespace vellumine::host {

PageRequestStamp::PageRequestStamp(std::string pageKey, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), pageKey_(QByteArray::fromStdString(pageKey))
{
}

void PageRequestStamp::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (isAppContent(url) && url.path().startsWith(QLatin1String(HeldMessages::kPathPrefix)))
        // Set here, it replaces whatever the page may have put under that name.
        info.setHttpHeader(HeldMessages::kPageKeyHeader, pageKey_);
}

} // namespace vellumine::host
