#include "host/web_window.h"

#include <QWebEnginePage>

namespace vellumine::host {

WebWindow::WebWindow(const QString &label, QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent), label_(label)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
    setPage(new QWebEnginePage(profile, this));
    setObjectName(label);
}

} // namespace vellumine::host
