/*
 * Serves the page's open, save and message dialogs with Qt widgets. A handler reads its options,
 * builds the dialog over the calling window, connects the answer to its closing and shows it
 * without blocking; the reply comes later from a signal. Closing can fire both `finished` and
 * `destroyed`, and both answer, so the registered handlers wrap the answer function in answerOnce
 * first.
 */
#include "host/services/dialog_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_table.h"
#include "host/dispatcher.h"
#include "host/web_host.h"
#include "host/web_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace vellumine::host {

namespace {

using nlohmann::json;

QString text(const std::string &value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A null answer gives the dialog no parent, so it opens as a window of its own. With a parent, the
// dialog is destroyed along with that window, which is why the `destroyed` signal must answer too.
QWidget *callerWindow(const CallContext &call)
{
    if (!call.app || !call.app->windows() || call.windowLabel.isEmpty())
        return nullptr;
    return call.app->windows()->window(call.windowLabel);
}

// The options object; absent or null reads as {}.
json optionsOf(const CommandArgs &taken)
{
    const json *options = taken.optionalValue("options");
    if (!options)
        return json::object();
    if (!options->is_object())
        taken.fail("options", "invalid type: " + describeJsonValue(*options) + ", expected a map");
    return *options;
}

// "Plugin Package (*.zip)" for {name: "Plugin Package", extensions: ["zip"]}.
QStringList nameFilters(const CommandArgs &option, QString *defaultSuffix)
{
    QStringList filters;
    const json *given = option.optionalValue("filters");
    if (!given)
        return filters;
    if (!given->is_array())
        option.fail("filters", "invalid type: " + describeJsonValue(*given) + ", expected a sequence");
    for (const json &filter : *given) {
        if (!filter.is_object())
            option.fail("filters", "invalid type: " + describeJsonValue(filter) + ", expected a map");
        // Errors inside a filter are reported under the same command name as the outer options.
        const CommandArgs entry(filter, option.command());
        const QString name = text(entry.string("name"));
        const json &extensions = entry.value("extensions");
        if (!extensions.is_array())
            entry.fail("extensions", "invalid type: " + describeJsonValue(extensions) + ", expected a sequence");
        QStringList patterns;
        for (const json &extension : extensions) {
            if (!extension.is_string())
                entry.fail("extensions", "invalid type: " + describeJsonValue(extension) + ", expected a string");
            // Leading dots are dropped, so ".png" and "png" both give "*.png", and ".tar.gz" gives
            // "*.tar.gz". An entry made of dots alone is skipped.
            QString bare = text(extension.get<std::string>());
            while (bare.startsWith(u'.'))
                bare.remove(0, 1);
            if (bare.isEmpty())
                continue;
            // The first real extension over all the filters becomes the default suffix; "*" cannot
            // serve as one. Callers that want no suffix pass null.
            if (defaultSuffix && defaultSuffix->isEmpty() && bare != u'*')
                *defaultSuffix = bare;
            patterns << (bare == u'*' ? QStringLiteral("*") : QStringLiteral("*.") + bare);
        }
        // A filter left without patterns matches all files. Both values go in with one arg call,
        // so a "%2" within the name is not taken for a placeholder.
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.isEmpty() ? QStringLiteral("*") : patterns.join(u' '));
    }
    return filters;
}

// Every option is read before the dialog exists, so a malformed one leaves nothing behind.
QFileDialog *fileDialog(const CallContext &call, const CommandArgs &option, QFileDialog::AcceptMode mode)
{
    const auto title = option.optionalString("title");
    // True just for an explicit false; an absent option leaves folder creation allowed.
    const bool readOnly = option.optionalBoolean("canCreateDirectories") == false;
    QString suffix;
    // Only a save dialog collects a suffix, to be added to a name typed without one.
    const QStringList filters = nameFilters(option, mode == QFileDialog::AcceptSave ? &suffix : nullptr);
    const QString defaultPath = text(option.optionalString("defaultPath").value_or(""));

    auto *dialog = new QFileDialog(callerWindow(call));
    // Nobody keeps the pointer after the handler returns, so the dialog deletes itself once
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    if (title)
        dialog->setWindowTitle(text(*title));
    if (readOnly)
        dialog->setOption(QFileDialog::ReadOnly);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);

    // A folder opens in it; a file (or a bare name, for saving) opens its folder with the name chosen.
    dialog->setDirectory(QDir::homePath());
    if (!defaultPath.isEmpty()) {
        const QFileInfo path(defaultPath);
        if (path.isDir()) {
            dialog->setDirectory(path.absoluteFilePath());
        } else {
            // "/a/b.txt" opens "/a" with "b.txt" chosen; a bare "b.txt" keeps the home folder set
            // above.
            if (defaultPath.contains(u'/'))
                dialog->setDirectory(path.absolutePath());
            dialog->selectFile(path.fileName());
        }
    }
    return dialog;
}

// Answers when the dialog closes; a dialog destroyed with its window answers as cancelled.
void answerWhenClosed(QDialog *dialog, AnswerFn answer, std::function<json()> accepted, json cancelled)
{
    // The dialog still exists when `finished` fires, so `accepted` may read its selection here.
    // The `destroyed` handler below must not, and has just the stored `cancelled` value to give.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer, accepted, cancelled](int result) {
                         answer(CommandAnswer::success(result == QDialog::Accepted ? accepted() : cancelled));
                     });
    QObject::connect(dialog, &QObject::destroyed, [answer, cancelled] { answer(CommandAnswer::success(cancelled)); });
    // Shows the dialog and returns at once, so the signals have to be connected before this.
    dialog->open();
}

void openFiles(const json &args, const CallContext &call, AnswerFn answer)
{
    const CommandArgs taken(args, "plugin:dialog|open");
    const json options = optionsOf(taken);
    const CommandArgs option(options, "plugin:dialog|open");
    const bool multiple = option.optionalBoolean("multiple").value_or(false);
    const bool directory = option.optionalBoolean("directory").value_or(false);

    QFileDialog *dialog = fileDialog(call, option, QFileDialog::AcceptOpen);
    // A folder choice overrides `multiple` for the file mode, though `multiple` still decides the
    // shape of the answer below.
    if (directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    answerWhenClosed(
        dialog, answer,
        [dialog, multiple] {
            json paths = json::array();
            for (const QString &path : dialog->selectedFiles())
                paths.push_back(QDir::toNativeSeparators(path).toStdString());
            // With `multiple` the answer is an array even for one path; otherwise it is the bare
            // path, or null when nothing is selected.
            if (multiple)
                return paths;
            return paths.empty() ? json() : paths.front();
        },
        json());
}

void saveFile(const json &args, const CallContext &call, AnswerFn answer)
{
    const CommandArgs taken(args, "plugin:dialog|save");
    const json options = optionsOf(taken);
    const CommandArgs option(options, "plugin:dialog|save");
    QFileDialog *dialog = fileDialog(call, option, QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    answerWhenClosed(
        dialog, answer,
        [dialog] {
            const QStringList files = dialog->selectedFiles();
            return files.isEmpty() ? json() : json(QDir::toNativeSeparators(files.front()).toStdString());
        },
        json());
}

void showMessage(const json &args, const CallContext &call, AnswerFn answer)
{
    const CommandArgs taken(args, "plugin:dialog|message");
    const QString message = text(taken.string("message"));
    const std::string kind = taken.optionalString("kind").value_or("info");
    const std::string buttons = taken.optionalString("buttons").value_or("Ok");

    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == "warning")
        icon = QMessageBox::Warning;
    else if (kind == "error")
        icon = QMessageBox::Critical;
    else if (kind != "info")
        taken.fail("kind", "unknown variant `" + kind + "`, expected one of `info`, `warning`, `error`");

    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    // `first` is the button that okLabel renames and `second` the one for cancelLabel. NoButton
    // marks a box with a single button.
    QMessageBox::StandardButton first = QMessageBox::Ok, second = QMessageBox::NoButton;
    if (buttons == "OkCancel") {
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        second = QMessageBox::Cancel;
    } else if (buttons == "YesNo") {
        standard = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::Yes;
        second = QMessageBox::No;
    } else if (buttons != "Ok") {
        taken.fail("buttons", "unknown variant `" + buttons + "`, expected one of `Ok`, `OkCancel`, `YesNo`");
    }

    auto *box = new QMessageBox(icon, text(taken.optionalString("title").value_or("")), message, standard,
                                callerWindow(call));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (const auto label = taken.optionalString("okLabel"))
        box->button(first)->setText(text(*label));
    // A box with just Ok has no second button to rename, so cancelLabel is ignored there.
    if (const auto label = taken.optionalString("cancelLabel"); label && second != QMessageBox::NoButton)
        box->button(second)->setText(text(*label));

    // The answer names the button's role, not its label: an Ok button relabelled "Delete" still
    // answers "Ok".
    const auto roleName = [](QMessageBox::StandardButton button) -> const char * {
        switch (button) {
        case QMessageBox::Cancel: return "Cancel";
        case QMessageBox::Yes: return "Yes";
        case QMessageBox::No: return "No";
        default: return "Ok";
        }
    };
    // Closing without a button (Escape, the window's close) counts as the second button.
    const json dismissed = roleName(second == QMessageBox::NoButton ? first : second);
    // The result code is ignored; the clicked button decides, and `dismissed` stands in when there
    // is none.
    QObject::connect(box, &QDialog::finished, box, [answer, box, roleName, dismissed](int) {
        QAbstractButton *clicked = box->clickedButton();
        answer(CommandAnswer::success(clicked ? json(roleName(box->standardButton(clicked))) : dismissed));
    });
    // Uses no captured `box`, which is already being destroyed at this point.
    QObject::connect(box, &QObject::destroyed, [answer, dismissed] { answer(CommandAnswer::success(dismissed)); });
    box->open();
}

} // namespace

void registerDialogCommands(CommandTable &table)
{
    // They wait for the user: the page's other calls go on meanwhile.
    table.addDeferred("plugin:dialog|open", [](const json &args, const CallContext &call, AnswerFn answer) {
        // The handlers copy the answer function into several callbacks, so it is wrapped before
        // they receive it.
        openFiles(args, call, answerOnce(std::move(answer)));
    }, CommandLane::Beside);
    table.addDeferred("plugin:dialog|save", [](const json &args, const CallContext &call, AnswerFn answer) {
        saveFile(args, call, answerOnce(std::move(answer)));
    }, CommandLane::Beside);
    table.addDeferred("plugin:dialog|message", [](const json &args, const CallContext &call, AnswerFn answer) {
        showMessage(args, call, answerOnce(std::move(answer)));
    }, CommandLane::Beside);
}

} // namespace vellumine::host
