#include "lib/run.h"

#include "config/app_identity.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "lib/application.h"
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

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

int run(int argc, char **argv)
{
    const host::FrontEndAssets assets(host::embeddedFrontEndTable());
    const host::ApplicationContext context = createContextOnThread(assets);

    host::WebHost::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(text(config::kProductName));
    QApplication::setApplicationVersion(text(config::kVersion));
    QApplication::setQuitOnLastWindowClosed(false);
    if (context.defaultWindowIcon)
        QApplication::setWindowIcon(iconFrom(*context.defaultWindowIcon));

    Application application(context);
    host::WindowOptions list;
    list.label = QStringLiteral("list");
    list.url = QStringLiteral("/list");
    list.width = 380;
    list.height = 700;
    application.windows().createWindow(list);
    return app.exec();
}

} // namespace vellumine::lib
