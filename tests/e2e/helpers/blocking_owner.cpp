// A Qt program that copies a text and then answers nothing, as a program stuck in a long task
// does: it owns the clipboard but answers no request until the block is over.
//   blocking_owner TEXT BLOCK_MS   blocks its event loop for BLOCK_MS right after the copy
//   blocking_owner TEXT stop       stops itself (SIGSTOP) right after the copy, until SIGCONT
// Prints "owned" once it holds the clipboard, before it stops answering: no request is answered
// in between, however fast the reader. Ends once another program takes the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: blocking_owner TEXT BLOCK_MS|stop\n");
        return 2;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromLocal8Bit(argv[1]));
    QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QGuiApplication::quit();
    });
    std::printf(clipboard->ownsClipboard() ? "owned\n" : "not owned\n");
    std::fflush(stdout);
    if (std::strcmp(argv[2], "stop") == 0)
        std::raise(SIGSTOP);
    else
        QThread::msleep(std::strtoul(argv[2], nullptr, 10));
    return app.exec();
}
