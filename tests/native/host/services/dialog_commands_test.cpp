/*
 * Runs the deferred dialog commands against real Qt dialogs, with the test playing the user. Each
 * test starts a command through the fixture, finds the dialog it put on screen, checks how the
 * arguments shaped it, then closes it by code and reads the answer that the callback stored. No
 * event loop runs in between, so the answer must arrive during the closing call itself. The
 * fixture holds one answer and one count, so a test finishes with one dialog before it starts the
 * next.
 */
#include "host/services/dialog_commands.h"

#include "host/command_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

namespace {

using namespace vellumine;
using nlohmann::json;

// QApplication keeps references to these for its whole life, so they are globals that outlive the
// fixture.
int argc = 1;
char arg0[] = "dialog_commands_test";
char *argv[] = {arg0, nullptr};

// Returns the first visible top-level widget of the asked type, or null when there is none. The
// order of top-level widgets is not defined, so this is only unambiguous while one such dialog is
// open.
template <class Dialog> Dialog *shownDialog()
{
    // A closed dialog may still exist as a hidden widget; the visibility test keeps it from being
    // taken for the next one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class DialogCommands : public ::testing::Test {
protected:
    DialogCommands() { host::registerDialogCommands(table); }

    // Starts the command; the answer lands in `answer` whenever the dialog closes.
    void start(const std::string &command, const json &args)
    {
        // Clears what an earlier dialog left, so that a stale answer cannot satisfy the next
        // check.
        answer.reset();
        answers = 0;
        const auto *found = table.find("plugin:dialog|" + command);
        // The command must be registered with a deferred body, or std::get throws. The callback
        // captures the fixture, which must therefore outlive the dialog.
        std::get<host::DeferredBody>(found->body)(args, host::CallContext{QStringLiteral("settings"), nullptr, {}},
                                                  [this](host::CommandAnswer result) {
                                                      // A second answer would silently overwrite the
                                                      // first; only the count shows it.
                                                      ++answers;
                                                      answer = std::move(result);
                                                  });
    }

    // Makes an empty file in the temporary folder, since an open dialog accepts only files that
    // exist, and returns its path.
    std::string touch(const QString &name)
    {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName().toStdString();
    }

    // Declared first, so it is built before and destroyed after the other members; widgets need a
    // living QApplication.
    QApplication app{argc, argv};
    QTemporaryDir folder;
    host::CommandTable table;
    std::optional<host::CommandAnswer> answer;
    int answers = 0;
};

TEST_F(DialogCommands, OpenShowsTheOptionsAndAnswersTheChoiceWhenItCloses)
{
    const std::string zip = touch(QStringLiteral("package.zip"));
    start("open", {{"options",
                    {{"title", "Install a plugin"},
                     {"multiple", false},
                     {"defaultPath", folder.path().toStdString()},
                     {"filters", {{{"name", "Plugin Package"}, {"extensions", {"zip"}}}}}}}});
    auto *dialog = shownDialog<QFileDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(answer); // the caller is not held up while the dialog is open
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Install a plugin"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Plugin Package (*.zip)")});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // Canonical paths are compared because the temporary folder may be reached through a link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());

    dialog->selectFile(QString::fromStdString(zip));
    // QFileDialog::accept is protected; the call through the base class is allowed and still
    // reaches the override.
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog checks the choice first
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(QFileInfo(QString::fromStdString(answer->value.get<std::string>())).canonicalFilePath(),
              QFileInfo(QString::fromStdString(zip)).canonicalFilePath());
}

TEST_F(DialogCommands, OpenAnswersAnArrayForMultipleAndAFolderForDirectory)
{
    const std::string theme = touch(QStringLiteral("a.vlth"));
    start("open", {{"options", {{"multiple", true}, {"defaultPath", folder.path().toStdString()}}}});
    auto *files = shownDialog<QFileDialog>();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    files->selectFile(QString::fromStdString(theme));
    static_cast<QDialog *>(files)->accept(); // QFileDialog checks the choice first
    ASSERT_TRUE(answer && answer->value.is_array());
    // One chosen file still comes as an array of one, not as a plain string.
    EXPECT_EQ(answer->value.size(), 1u);

    start("open", {{"options", {{"directory", true}, {"defaultPath", folder.path().toStdString()}}}});
    auto *folders = shownDialog<QFileDialog>();
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->fileMode(), QFileDialog::Directory);
    // Nothing was selected, so the starting folder itself is the choice.
    static_cast<QDialog *>(folders)->accept(); // QFileDialog checks the choice first
    ASSERT_TRUE(answer && answer->value.is_string());
    EXPECT_EQ(QDir(QString::fromStdString(answer->value.get<std::string>())).canonicalPath(),
              QDir(folder.path()).canonicalPath());
}

TEST_F(DialogCommands, CancelledOrDestroyedDialogsAnswerNullOnce)
{
    start("open", {{"options", json::object()}});
    ASSERT_TRUE(shownDialog<QFileDialog>());
    shownDialog<QFileDialog>()->reject();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, json());

    // A dialog that goes with its window (a closed page) still answers.
    start("save", {{"options", json::object()}});
    // Deleted while still open, with neither accept nor reject called, so the answer has to come
    // from the destruction.
    delete shownDialog<QFileDialog>();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, json());
    QApplication::processEvents();
    // Starting the save reset the count, so this covers the save dialog alone, after pending
    // events had their chance to answer again.
    EXPECT_EQ(answers, 1);
}

TEST_F(DialogCommands, SaveStartsFromTheNameAndAddsTheFiltersExtension)
{
    start("save", {{"options",
                    {{"title", "Export"},
                     {"defaultPath", (folder.path() + QStringLiteral("/customTheme")).toStdString()},
                     {"filters", {{{"name", "Theme file"}, {"extensions", {"vlth"}}}}}}}});
    auto *dialog = shownDialog<QFileDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("vlth"));
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog checks the choice first
    ASSERT_TRUE(answer && answer->value.is_string());
    // The test types no name: "customTheme" comes from the default path, and the suffix "vlth"
    // makes it "customTheme.vlth".
    EXPECT_EQ(QFileInfo(QString::fromStdString(answer->value.get<std::string>())).fileName(),
              QStringLiteral("customTheme.vlth"));
}

TEST_F(DialogCommands, MessageAnswersTheRoleOfTheButtonPressed)
{
    struct Case {
        const char *name;
        json args;
        QMessageBox::StandardButton press; // NoButton: closed with Escape
        const char *expected;
    };
    // A dismissed box answers its negative button: Cancel for OkCancel, No for YesNo.
    const Case cases[] = {
        {"ok", {{"message", "Saved"}}, QMessageBox::Ok, "Ok"},
        {"confirm", {{"message", "Go?"}, {"buttons", "OkCancel"}}, QMessageBox::Ok, "Ok"},
        {"confirm dismissed", {{"message", "Go?"}, {"buttons", "OkCancel"}}, QMessageBox::NoButton, "Cancel"},
        {"ask", {{"message", "Update?"}, {"buttons", "YesNo"}, {"kind", "warning"}}, QMessageBox::No, "No"},
        {"ask dismissed", {{"message", "Update?"}, {"buttons", "YesNo"}}, QMessageBox::NoButton, "No"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start("message", c.args);
        auto *box = shownDialog<QMessageBox>();
        ASSERT_TRUE(box);
        if (c.press == QMessageBox::NoButton)
            box->reject();
        else
            box->button(c.press)->click();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value, c.expected);
        QApplication::processEvents();
    }
}

TEST_F(DialogCommands, MessageLabelsAndKindsShowAndBadOnesFail)
{
    start("message", {{"message", "Replace 1.0 with 1.1?"},
                      {"title", "Update"},
                      {"kind", "error"},
                      {"buttons", "YesNo"},
                      {"okLabel", "Update"},
                      {"cancelLabel", "Keep"}});
    auto *box = shownDialog<QMessageBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Update"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // With YesNo, okLabel goes to the Yes button and cancelLabel to No.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("Update"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("Keep"));
    box->button(QMessageBox::Yes)->click();
    // The answer names the button's role, not its label, which reads "Update" here.
    EXPECT_EQ(answer->value, "Yes");
    QApplication::processEvents();

    const auto *found = table.find("plugin:dialog|message");
    // Called directly rather than through start, because the body must throw at once for an
    // unknown kind, before any box is shown.
    EXPECT_THROW(std::get<host::DeferredBody>(found->body)({{"message", "x"}, {"kind", "question"}}, {}, [](auto) {}),
                 std::exception);
    EXPECT_FALSE(shownDialog<QMessageBox>());
}

} // namespace
