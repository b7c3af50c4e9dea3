#pragma once

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

namespace vellumine::host {

class BridgeObject;

// Sees every request of one window's page (Qt calls it on the GUI thread). It marks the page's
// requests for the messages held for it with its document's key, which the page's own scripts never
// see: the app scheme answers a held message only to the document it was held for. A request for a
// new document tells the page's bridge that the one shown is on its way out.
class PageRequestStamp : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit PageRequestStamp(BridgeObject &bridge, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QPointer<BridgeObject> bridge_;
};

} // namespace vellumine::host
