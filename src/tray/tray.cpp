#include "tray/tray.h"

#include "config/app_identity.h"
#include "host/log.h"
#include "i18n/state.h"
#include "tray/list_window.h"
#include "tray/menu_handler.h"
#include "tray/trace.h"
#include "tray/tray_menu.h"

#include <QApplication>
#include <QMenu>

#include <exception>

namespace vellumine::tray {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::tray::tray";

} // namespace

TrayEnvironment applicationTrayEnvironment(host::AppHandle &app)
{
    return {std::make_unique<ListWindow>(app), applicationTrayActions(app), [] { return std::chrono::steady_clock::now(); }};
}

Tray::Tray(i18n::I18nState &languages, TrayEnvironment environment)
    : languages_(languages), environment_(std::move(environment)), policy_(environment_.clock)
{
    if (environment_.actions.followListening)
        stopFollowingListening_ = environment_.actions.followListening([this] { listeningChanged(); });
}

Tray::Tray(host::AppHandle &app, i18n::I18nState &languages) : Tray(languages, applicationTrayEnvironment(app)) {}

Tray::~Tray()
{
    if (stopFollowingListening_)
        stopFollowingListening_();
    if (icon_)
        icon_->hide();
}

void Tray::build()
{
    std::lock_guard lock(mutex_);
    try {
        if (initialized_ && icon_) {
            // A panel keeps the entries' ids it read; a new menu would leave it clicking ids
            // that no longer exist.
            syncMenu();
            return;
        }
        // The labels take the language locks one after the other, then the listener's lock.
        const auto model = trayMenuModel(languages_.tray_labels(), environment_.actions.isListening());
        // The handler runs without the tray's lock; it only needs the actions, which live as long
        // as the menu does.
        const TrayActions *actions = &environment_.actions;
        std::unique_ptr<QMenu> menu =
            createTrayMenu(model, [actions](const std::string &id) { handleTrayMenuEvent(*actions, id); });

        auto icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        icon->setToolTip(QString::fromUtf8(config::kProductName.data(), qsizetype(config::kProductName.size())));
        icon->setContextMenu(menu.get());
        QObject::connect(icon.get(), &QSystemTrayIcon::activated, icon.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
        icon->show();

        menu_ = std::move(menu);
        icon_ = std::move(icon);
        initialized_ = true;
        policy_.iconCreated();
    } catch (const std::exception &error) {
        host::logError(kTarget, error.what());
        printFailure(error.what());
    }
}

void Tray::listeningChanged()
{
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return;
    try {
        syncMenu();
    } catch (const std::exception &error) {
        host::logError(kTarget, error.what());
        printFailure(error.what());
    }
}

void Tray::syncMenu()
{
    updateTrayMenu(*menu_, trayMenuModel(languages_.tray_labels(), environment_.actions.isListening()));
}

void Tray::hiddenByPage()
{
    std::lock_guard lock(mutex_);
    policy_.hiddenByPage();
}

void Tray::activated(QSystemTrayIcon::ActivationReason reason)
{
    // A double click reaches here as its clicks plus a DoubleClick, which does nothing itself.
    if (reason == QSystemTrayIcon::Trigger)
        click();
}

void Tray::click()
{
    // Held through the window operations and the broadcast.
    std::lock_guard lock(mutex_);
    const ClickOutcome outcome = policy_.click(*environment_.window);
    if (outcome == ClickOutcome::Swallowed)
        return;
    printTrace("鼠标松开");
    switch (outcome) {
    case ClickOutcome::NoWindow:
        printFailure("主窗口不存在");
        return;
    case ClickOutcome::Hidden:
        printTrace("隐藏窗口");
        return;
    case ClickOutcome::Shown:
    case ClickOutcome::ShownCentred:
        printTrace("显示窗口");
        try {
            // The list page focuses its window on this.
            environment_.actions.broadcast("tray-open-window");
        } catch (const std::exception &error) {
            printFailure(error.what());
        }
        return;
    case ClickOutcome::Swallowed:
        return;
    }
}

QSystemTrayIcon *Tray::icon() const
{
    std::lock_guard lock(mutex_);
    return icon_.get();
}

QMenu *Tray::menu() const
{
    std::lock_guard lock(mutex_);
    return menu_.get();
}

bool Tray::shownByTray() const
{
    std::lock_guard lock(mutex_);
    return policy_.shownByTray();
}

bool Tray::hiddenByApp() const
{
    std::lock_guard lock(mutex_);
    return policy_.hiddenByApp();
}

} // namespace vellumine::tray
