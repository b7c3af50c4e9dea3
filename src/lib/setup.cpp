#include "lib/setup.h"

#include "host/log.h"
#include "i18n/loader.h"
#include "lib/application.h"
#include "listener/listener_commands.h"
#include "windows/builder.h"
#include "windows/wake_shortcut.h"

#include <QCoreApplication>

#include <cstdio>

namespace vellumine::lib {

void setupApp(Application &application)
{
    try {
        application.registerAutostart({"--flag1", "--flag2"});
    } catch (const std::exception &) {
        // Without it only the autostart switch is missing; the program runs on.
    }
    listener::startClipboardListener(application.handle());
    i18n::init_languages(application.languageLoader(), application.languages());
    application.tray().build();
    // The page registers its shortcuts only once it has loaded; a press meanwhile is kept.
    windows::holdWakeShortcut(application.handle(), application.globalShortcuts());
    try {
        windows::buildMainWindow(application.handle());
    } catch (const std::exception &error) {
        // Without its main window the program cannot run.
        host::logError("vellumine_lib::lib", error.what());
        std::fprintf(stderr, "%s\n", error.what());
        QCoreApplication::exit(101);
    }
}

} // namespace vellumine::lib
