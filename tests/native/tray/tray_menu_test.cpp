/*
 * Checks the tray menu in two stages: the entries trayMenuModel makes from the current labels and
 * the listening state, and the QMenu that createTrayMenu builds from such entries. Both tests use
 * expected(), which fixes the order, the ids and the place of the separators. The widget test also
 * triggers the actions and checks which ids reach the callback.
 */
#include "tray/tray_menu.h"

#include "i18n/language_config.h"
#include "i18n/state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <vector>

namespace {

using namespace vellumine;
using tray::TrayMenuEntry;

// Three levels up from this source file's directory, so the source tree must be in place when the
// tests run.
const std::filesystem::path kLocales = std::filesystem::path(__FILE__).parent_path() / "../../../resources/locales";

i18n::LanguageConfig languageFile(const std::string &id)
{
    std::string error;
    auto file = i18n::LanguageFile::open((kLocales / (id + ".json")).string(), error);
    // Throwing fails the test with the loader's own message, where going on would only show wrong
    // labels.
    if (!file)
        throw std::runtime_error(error);
    return i18n::read_language_config(std::move(*file));
}

// Takes six labels in menu order, separators left out, and reads indexes 0 to 5 without a check.
// Only clipboard_monitor gets the two further values, checkable and checked.
std::vector<TrayMenuEntry> expected(std::vector<std::string> labels, bool checked)
{
    const TrayMenuEntry separator{.separator = true};
    return {{"settings", labels[0]},      {"clipboard_monitor", labels[1], true, checked}, separator,
            {"check_update", labels[2]}, {"about", labels[3]},                         separator,
            {"restart", labels[4]},      {"exit", labels[5]}};
}

// In menu order, as expected() indexes them. The Chinese list also serves as the built-in labels,
// which the last two rows of the table rely on.
const std::vector<std::string> kChinese{"设置", "剪贴板监听", "检查更新", "关于", "重启", "退出"};
const std::vector<std::string> kEnglish{"Settings", "Watch Clipboard", "Check for Updates", "About", "Restart", "Quit"};

TEST(TrayMenuModel, OrderLabelsAndCheckMarkInEachLanguage)
{
    const struct {
        const char *name;
        const char *current;   // the current language id
        bool loadFiles;        // zhCN.json and enUS.json loaded
        const std::vector<std::string> &labels;
    } cases[] = {
        {"Chinese file", "zhCN", true, kChinese},
        {"English file", "enUS", true, kEnglish},
        {"nothing loaded: built-in labels", "enUS", false, kChinese},
        {"current id not loaded: built-in labels", "frFR", true, kChinese},
    };
    for (const auto &c : cases) {
        // New for each row, so a language loaded for one cannot stand in for a missing one in the
        // next. With "enUS" current but nothing loaded, the model must fall back to the built-in
        // labels.
        i18n::I18nState state;
        if (c.loadFiles) {
            state.put_language("zhCN", languageFile("zhCN"));
            state.put_language("enUS", languageFile("enUS"));
        }
        state.set_current_locale(c.current);
        for (const bool listening : {true, false}) {
            testing::internal::CaptureStderr(); // the built-in labels are logged
            const auto model = tray::trayMenuModel(state.tray_labels(), listening);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(model, expected(c.labels, listening)) << c.name << (listening ? ", watching" : ", not watching");
        }
    }
}

int argc = 1;
char arg0[] = "tray_menu_test";
char *argv[] = {arg0, nullptr};

TEST(TrayMenuWidget, ShowsTheModelAndReportsEachPickById)
{
    QApplication app(argc, argv);
    // One label has an ampersand because Qt reads a single one in menu text as the mark of a
    // shortcut letter. To be shown, "Watch & Copy" must be stored as "Watch && Copy".
    auto model = expected({"Settings", "Watch & Copy", "Check", "About", "Restart", "Quit"}, true);
    std::vector<std::string> picks;
    const auto menu = tray::createTrayMenu(model, [&picks](const std::string &id) { picks.push_back(id); });

    const QList<QAction *> actions = menu->actions();
    // Stops the test on a mismatch, as the loop uses an action's position as an index into model.
    ASSERT_EQ(actions.size(), qsizetype(model.size()));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const TrayMenuEntry &entry = model[std::size_t(i)];
        QAction *action = actions[i];
        EXPECT_EQ(action->isSeparator(), entry.separator) << i;
        if (entry.separator)
            continue;
        // Undoes the doubling before comparing. replace() changes the copy that text() returned,
        // not the action.
        EXPECT_EQ(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(), entry.label);
        EXPECT_EQ(action->isCheckable(), entry.checkable) << entry.id;
        EXPECT_EQ(action->isChecked(), entry.checked) << entry.id;
        EXPECT_TRUE(action->isEnabled()) << entry.id;
        EXPECT_TRUE(action->shortcut().isEmpty()) << entry.id;
        EXPECT_EQ(action->menu(), nullptr) << entry.id;
        // What the exported menu's "clicked" event does to the item.
        action->trigger();
    }
    // Six ids from eight entries: the loop went past the two separators before triggering.
    EXPECT_EQ(picks, (std::vector<std::string>{"settings", "clipboard_monitor", "check_update", "about", "restart", "exit"}));
    // The check item flipped its own mark; the handler does not set it.
    EXPECT_FALSE(actions[1]->isChecked());
    actions[2]->trigger(); // a separator picks nothing
    EXPECT_EQ(picks.size(), 6u);
}

} // namespace
