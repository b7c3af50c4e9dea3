// A Qt program that copies one piece of data under several types at once, as file managers do
// (a file list beside a text of its paths), and ends once another program takes the clipboard.
//   mime_owner TYPE DATA [TYPE DATA ...]   prints "owned" once it holds the clipboard
// TYPE text/plain is offered as text, under every text target; any other type as it stands.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: mime_owner TYPE DATA [TYPE DATA ...]\n");
        return 2;
    }
    auto *data = new QMimeData;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString type = QString::fromLocal8Bit(argv[i]);
        if (type == QStringLiteral("text/plain"))
            data->setText(QString::fromLocal8Bit(argv[i + 1]));
        else
            data->setData(type, QByteArray(argv[i + 1]));
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QGuiApplication::quit();
    });
    QTimer::singleShot(0, [clipboard] {
        std::printf(clipboard->ownsClipboard() ? "owned\n" : "not owned\n");
        std::fflush(stdout);
    });
    return app.exec();
}
