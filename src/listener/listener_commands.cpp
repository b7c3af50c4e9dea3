#include "listener/listener_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/log.h"
#include "host/services/settings_reader.h"
#include "listener/change_delivery.h"
#include "listener/change_journal.h"
#include "listener/clipboard_ops.h"
#include "listener/copies_in_hand.h"
#include "listener/keeping_unstored.h"
#include "listener/listener_state.h"
#include "listener/unstored_journal.h"
#include "platform/clipboard_platform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace vellumine::listener {

namespace {

// Only the list window stores changes.
constexpr std::string_view kListLabel = "list";

// Changes go to every window as `clipboard-change`; only the list page listens.
ChangeDelivery::Send clipboardChangeSender(host::AppHandle &app)
{
    return [handle = &app](nlohmann::json payload) { handle->events().emitEvent("clipboard-change", std::move(payload)); };
}

} // namespace

ListenerEnvironment applicationEnvironment(host::AppHandle &app)
{
    ListenerEnvironment environment;
    host::AppHandle *handle = &app;
    environment.handler.broadcast = [handle](nlohmann::json payload, const std::string &about) {
        return changeDelivery().deliver(std::move(payload), clipboardChangeSender(*handle), about);
    };
    environment.handler.settings = [handle](const std::string &key) { return host::readSetting(*handle, key); };
    environment.handler.localDataFolder = app.folders().localData;
    environment.makeClipboard = [] { return platform::createClipboardBackend(); };
    environment.makeUpdateSource = [] { return platform::createClipboardUpdateSource(); };
    environment.broadcast = [handle](const std::string &event, const nlohmann::json &payload) {
        handle->events().emitEvent(event, payload);
    };
    environment.postToGui = [](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
    return environment;
}

void startClipboardListener(host::AppHandle &app)
{
    listenerState().start(applicationEnvironment(app));
}

void stopClipboardListener(host::AppHandle &app)
{
    listenerState().stop(applicationEnvironment(app));
}

bool shutdownClipboardListener(std::chrono::milliseconds bound)
{
    return listenerState().shutdown(bound);
}

void restoreUnstoredChanges(host::AppHandle &app)
{
    const std::filesystem::path folder = app.folders().data;
    // Only names are looked at here: the journals are read beside the start.
    JournalsFound found = findUnstoredJournals(folder);
    auto journal = std::make_shared<ChangeJournal>(journalPath(folder, found.nextNumber));
    changeDelivery().keepIn(journal);
    if (found.files.empty())
        return;
    changeDelivery().beginRestore();
    QThreadPool::globalInstance()->start([files = std::move(found.files), journal] {
        KeptChanges kept = readUnstoredJournals(files);
        if (!kept.changes.empty())
            host::logInfo("vellumine_lib::listener", "上次退出时尚未存储的 " + std::to_string(kept.changes.size()) + " 条剪贴板变化将先存储");
        // Written into this run's journal before the earlier ones go, and only then sent. Those
        // that could not be taken over stay where they are for the next start: sent now, they
        // would be stored again then.
        if (!journal->takeOver(kept)) {
            host::logWarn("vellumine_lib::listener", "未能接管上次退出时尚未存储的剪贴板变化，留待下次启动");
            kept.changes.clear();
        }
        changeDelivery().restore(std::move(kept.changes));
    });
}

void keepUnstoredChanges(host::AppHandle &, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The program ends: a watcher midway through a copy (a large text, a picture being saved) hands
    // it over before the delivery closes. One held by a hung disk costs the page's wait, not more.
    listenerState().shutdown(bound);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    keepUnstoredChanges(changeDelivery(), std::max(left, std::chrono::milliseconds(0)));
}

bool unstoredChangesWritten(std::chrono::milliseconds bound)
{
    return changeDelivery().finish(bound);
}

void logCopiesGivenUpAtEnd()
{
    logCopiesGivenUp();
    changeDelivery().logUnwrittenGivenUp();
}

void pageLeft(std::string_view label)
{
    if (label == kListLabel)
        changeDelivery().pageLeft();
}

void registerListenerCommands(host::CommandTable &table)
{
    table.add("is_listening", host::RunOn::UiThread,
              [](const nlohmann::json &, const host::CallContext &) { return nlohmann::json(listenerState().isListening()); });
    // The list page listens for clipboard-change now: what was read before goes to it first. Only
    // the list window stores changes, so no other window's word opens the way.
    table.add("deliver_clipboard_changes", host::RunOn::UiThread, [](const nlohmann::json &, const host::CallContext &call) {
        if (call.windowLabel.toStdString() != kListLabel)
            return nlohmann::json(0);
        return nlohmann::json(changeDelivery().open(clipboardChangeSender(*call.app)));
    });
    // The list page has stored a change (or refused it for good): it need not be kept any more.
    table.add("clipboard_change_stored", host::RunOn::UiThread, [](const nlohmann::json &args, const host::CallContext &call) {
        if (call.windowLabel.toStdString() != kListLabel)
            return nlohmann::json(false);
        const auto id = args.find("change_id");
        if (id == args.end() || !id->is_number_unsigned())
            return nlohmann::json(false);
        changeDelivery().stored(id->get<std::uint64_t>());
        return nlohmann::json(true);
    });
    table.add("write_to_clipboard", host::RunOn::UiThread, [](const nlohmann::json &args, const host::CallContext &) {
        const host::CommandArgs taken(args, "write_to_clipboard");
        const std::string content = taken.string("content");
        const std::string format = taken.string("format");
        auto clipboard = platform::createClipboardBackend();
        return nlohmann::json(clipboard && writeToClipboard(*clipboard, content, format));
    });
}

} // namespace vellumine::listener
