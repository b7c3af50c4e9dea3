#include "lib/run.h"

#include "config/app_identity.h"
#include "host/app_scheme_handler.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "lib/context_thread.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vellumine::lib {

namespace {

QIcon iconFrom(const host::IconImage &image)
{
    // Borrowed pixels: QImage refers to the read-only data, the pixmap makes the one copy it needs.
    const QImage view(image.rgba.data(), int(image.width), int(image.height), QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(view));
}

} // namespace

int run(int argc, char **argv)
{
    const host::FrontEndAssets assets(host::embeddedFrontEndTable());
    const host::ApplicationContext context = createContextOnThread(assets);

    host::AppSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(config::kProductName.data(), qsizetype(config::kProductName.size())));
    QApplication::setApplicationVersion(QString::fromUtf8(config::kVersion.data(), qsizetype(config::kVersion.size())));
    QApplication::setQuitOnLastWindowClosed(false);
    if (context.defaultWindowIcon)
        QApplication::setWindowIcon(iconFrom(*context.defaultWindowIcon));

    host::WebHost webHost(context);
    if (auto *list = webHost.createWindow(QStringLiteral("list"), QStringLiteral("/list"), QSize(380, 700)))
        list->show();
    return app.exec();
}

} // namespace vellumine::lib
