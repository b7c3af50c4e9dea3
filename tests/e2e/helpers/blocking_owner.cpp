// A Qt program that copies a text and then keeps its event loop busy, as a program stuck in a long
// task does: it owns the clipboard but answers no request until the block is over.
//   blocking_owner TEXT BLOCK_MS   prints "owned" once it holds the clipboard
#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: blocking_owner TEXT BLOCK_MS\n");
        return 2;
    }
    const unsigned long blockMs = std::strtoul(argv[2], nullptr, 10);
    QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [blockMs] {
        std::printf(QGuiApplication::clipboard()->ownsClipboard() ? "owned\n" : "not owned\n");
        std::fflush(stdout);
        QThread::msleep(blockMs);
    });
    return app.exec();
}
