#include "platform/x11/qt_clipboard_backend.h"

#include "platform/png_header.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

namespace vellumine::platform {

namespace {

// Runs FN on the GUI thread and waits for it; QClipboard lives there.
template <class Fn> auto onGuiThread(Fn fn) -> decltype(fn())
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    decltype(fn()) result{};
    QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The clipboard as the display holds it now. Qt learns of a new owner through its own connection,
// which may lag behind the watcher's: a round trip first makes sure it has heard of every change.
QClipboard *freshClipboard()
{
    QGuiApplication::sync();
    return QGuiApplication::clipboard();
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

std::optional<std::vector<std::string>> QtClipboardBackend::readFileList()
{
    return onGuiThread([]() -> std::optional<std::vector<std::string>> {
        const QMimeData *data = freshClipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasUrls())
            return std::nullopt;
        std::vector<std::string> paths;
        for (const QUrl &url : data->urls()) {
            // Links copied from a browser are not files.
            if (!url.isLocalFile())
                return std::nullopt;
            paths.push_back(url.toLocalFile().toStdString());
        }
        if (paths.empty())
            return std::nullopt;
        return paths;
    });
}

std::optional<std::string> QtClipboardBackend::readText()
{
    return onGuiThread([]() -> std::optional<std::string> {
        const QMimeData *data = freshClipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText())
            return std::nullopt;
        std::string text = data->text().toStdString();
        if (const auto nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        return text;
    });
}

std::optional<ClipboardImage> QtClipboardBackend::readImage()
{
    return onGuiThread([]() -> std::optional<ClipboardImage> {
        const QMimeData *data = freshClipboard()->mimeData(QClipboard::Clipboard);
        if (!data)
            return std::nullopt;
        if (data->hasFormat(QStringLiteral("image/png"))) {
            const QByteArray png = data->data(QStringLiteral("image/png"));
            QImage image;
            if (image.loadFromData(png, "PNG"))
                return ClipboardImage{image, pngIsGrey(png)};
        }
        if (!data->hasImage())
            return std::nullopt;
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return std::nullopt;
        return ClipboardImage{image, image.isGrayscale() && !image.hasAlphaChannel()};
    });
}

bool QtClipboardBackend::writeText(const std::string &text)
{
    return onGuiThread([&] {
        clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
        return true;
    });
}

bool QtClipboardBackend::writeFileList(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return false;
    return onGuiThread([&] {
        QList<QUrl> urls;
        QByteArray gnome = "copy";
        for (const auto &path : paths) {
            const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
            urls << url;
            gnome += '\n' + url.toEncoded();
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        // File managers of GNOME and its relatives paste only this form.
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
        clipboard()->setMimeData(data, QClipboard::Clipboard);
        return true;
    });
}

} // namespace vellumine::platform
