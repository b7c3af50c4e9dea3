#include "host/page_request_stamp.h"

#include "host/app_origin.h"
#include "host/bridge_object.h"
#include "host/bridge_transport.h"

namespace vellumine::host {

PageRequestStamp::PageRequestStamp(BridgeObject &bridge, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), bridge_(&bridge)
{
}

void PageRequestStamp::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!bridge_)
        return;
    // Only a navigation that goes ahead asks for a document: one the page refuses, or a move within
    // the document (the router's), does not.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        bridge_->documentLoading();
        return;
    }
    const QUrl url = info.requestUrl();
    if (isAppContent(url) && url.path().startsWith(QLatin1String(kHeldPathPrefix)))
        // Set here, it replaces whatever the page may have put under that name.
        info.setHttpHeader(kPageKeyHeader, QByteArray::fromStdString(bridge_->pageKey()));
}

} // namespace vellumine::host
