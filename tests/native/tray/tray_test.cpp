/*
 * Drives a whole Tray with a fake window, recording callbacks, a clock the test holds and a
 * command table. Each test calls build(), which makes the icon the first time and relabels its
 * menu after that. Activations then come through the icon's signal, picks through
 * QAction::trigger() and the page's hide through the hide_win_msg command. What the tray did is
 * read from calls, the fake's visible flag and the tray's own getters.
 */
#include "tray/tray.h"

#include "host/command_table.h"
#include "i18n/state.h"
#include "tray/tray_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include <string>
#include <vector>

namespace {

using namespace vellumine;

int argc = 1;
char arg0[] = "tray_test";
char *argv[] = {arg0, nullptr};

class FakeWindow : public tray::TrayWindow {
public:
    bool visible = false;

    bool exists() const override { return true; }
    bool isVisible() const override { return visible; }
    void hide() override { visible = false; }
    // Answers false, as for a window that needed no centring; position plays no part in these
    // tests.
    bool show() override
    {
        visible = true;
        return false;
    }
};

i18n::LanguageConfig english()
{
    i18n::LanguageConfig config;
    config.id = "enUS";
    // Filled by position, in the order of the struct and not of the menu: the clipboard label is
    // last here but second in the menu.
    config.pages.tray = {"Settings", "Check for Updates", "About", "Restart", "Quit", "Watch Clipboard"};
    return config;
}

std::vector<std::string> labels(const QMenu *menu)
{
    std::vector<std::string> texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.push_back(action->text().toStdString());
    return texts;
}

// Finds an entry by the id in its data(), so a lookup works the same after a change of language.
// Answers null when no entry has the id, which the callers here do not check for.
QAction *action(const QMenu *menu, const char *id)
{
    for (QAction *action : menu->actions())
        if (action->data().toString() == QLatin1String(id))
            return action;
    return nullptr;
}

class TrayTest : public ::testing::Test {
protected:
    TrayTest()
    {
        // QPixmap needs a QApplication. app is a member, so it already exists when this body runs.
        QPixmap image(32, 32);
        image.fill(Qt::darkCyan);
        QApplication::setWindowIcon(QIcon(image));

        auto fake = std::make_unique<FakeWindow>();
        // Ownership moves into the tray's environment below, so this plain pointer is good only
        // while subject lives.
        window = fake.get();
        tray::TrayActions actions;
        actions.isListening = [this] { return listening; };
        // Start and stop only record the call. listening stays as it is until a test changes it,
        // so a test plays the watcher's part itself.
        actions.startListening = [this] { calls.push_back("start"); };
        actions.stopListening = [this] { calls.push_back("stop"); };
        actions.broadcast = [this](const std::string &event) { calls.push_back(event); };
        actions.exit = [this] { calls.push_back("exit"); };
        actions.restart = [this] { calls.push_back("restart"); };
        // Keeps the tray's callback so that a test can announce a change by calling it. The
        // function returned ends the subscription by emptying the member, which lets a test see
        // that the tray has let go.
        actions.followListening = [this](std::function<void()> changed) {
            listeningChanged = std::move(changed);
            return [this] { listeningChanged = nullptr; };
        };
        subject = std::make_unique<tray::Tray>(
            languages, tray::TrayEnvironment{std::move(fake), std::move(actions), [this] { return now; }});
        tray::registerTrayCommands(table, *subject);
    }

    nlohmann::json hideWinMsg()
    {
        // Runs the command's body directly with an empty object as arguments. The command must be
        // registered and its body must hold a CommandBody, or std::get throws.
        return std::get<host::CommandBody>(table.find("hide_win_msg")->body)(nlohmann::json::object(), {});
    }

    void build()
    {
        testing::internal::CaptureStderr(); // the built-in labels are logged; the tray may be missing
        subject->build();
        testing::internal::GetCapturedStderr();
    }

    // Emits the signal itself, so no click on a real panel is needed. icon() is null until build()
    // has run, so build first.
    void activate(QSystemTrayIcon::ActivationReason reason)
    {
        testing::internal::CaptureStdout();
        emit subject->icon()->activated(reason);
        testing::internal::GetCapturedStdout();
    }

    // Members go in reverse order: subject first, while the state its callbacks use still exists,
    // and app last, since the menu must not outlive it.
    QApplication app{argc, argv};
    i18n::I18nState languages;
    host::CommandTable table;
    bool listening = true;
    std::vector<std::string> calls;
    std::chrono::steady_clock::time_point now{};
    std::function<void()> listeningChanged;
    FakeWindow *window = nullptr;
    std::unique_ptr<tray::Tray> subject;
};

TEST_F(TrayTest, FirstBuildCreatesTheIconWithTheMenuAndClearsTheFlagsHideWinMsgSet)
{
    EXPECT_EQ(subject->icon(), nullptr);
    // Works before there is an icon and sets hiddenByApp. The clock never moves in this test, so
    // the click below comes 0 ms after this hide and would be swallowed had build() not cleared
    // it.
    EXPECT_TRUE(hideWinMsg().is_null());
    EXPECT_TRUE(subject->hiddenByApp());

    build();
    QSystemTrayIcon *icon = subject->icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Vellumine"));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->contextMenu(), subject->menu());
    // No language has been loaded yet, so these are the built-in labels.
    EXPECT_EQ(labels(subject->menu()), (std::vector<std::string>{"设置", "剪贴板监听", "检查更新", "关于", "重启", "退出"}));
    EXPECT_TRUE(action(subject->menu(), "clipboard_monitor")->isChecked());
    EXPECT_FALSE(subject->shownByTray());
    EXPECT_FALSE(subject->hiddenByApp());

    // The page's hide a moment ago was before the icon existed: this click shows the window.
    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(calls, (std::vector<std::string>{"tray-open-window"}));
}

TEST_F(TrayTest, LanguageChangeRelabelsTheSameEntries)
{
    build();
    QSystemTrayIcon *icon = subject->icon();
    QMenu *menu = subject->menu();
    const QList<QAction *> entries = menu->actions();
    activate(QSystemTrayIcon::Trigger);
    // Sets a flag that the second build has to keep: only the build that creates the icon clears
    // the flags.
    ASSERT_TRUE(subject->shownByTray());

    languages.put_language("enUS", english());
    languages.set_current_locale("enUS");
    // The tray gets no notice of this change, so the cleared check mark below shows that build()
    // asks isListening again.
    listening = false;
    build();

    // The same menu and entries: a panel that holds the ids it read still reaches every entry.
    EXPECT_EQ(subject->icon(), icon);
    EXPECT_EQ(subject->menu(), menu);
    EXPECT_EQ(menu->actions(), entries);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Vellumine"));
    EXPECT_EQ(icon->contextMenu(), menu);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Settings", "Watch Clipboard", "Check for Updates", "About", "Restart", "Quit"}));
    EXPECT_FALSE(action(menu, "clipboard_monitor")->isChecked());
    EXPECT_TRUE(subject->shownByTray());
    EXPECT_FALSE(subject->hiddenByApp());

    testing::internal::CaptureStdout();
    // The relabelled entries must still act. As listening is now false, the second pick starts the
    // watcher instead of stopping it.
    action(menu, "settings")->trigger();
    action(menu, "clipboard_monitor")->trigger();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, (std::vector<std::string>{"tray-open-window", "open-settings", "start"}));
}

TEST_F(TrayTest, CheckEntryFollowsEveryChangeOfTheListeningState)
{
    // The tray must have subscribed in its constructor, since build() has not run yet.
    ASSERT_TRUE(listeningChanged);
    listeningChanged(); // before the icon exists: nothing to show it on
    build();
    QAction *monitoring = action(subject->menu(), "clipboard_monitor");
    ASSERT_TRUE(monitoring->isChecked());

    // A watcher that failed: nobody picked the entry.
    listening = false;
    listeningChanged();
    EXPECT_FALSE(monitoring->isChecked());

    // The next pick ticks it as it starts the watcher, and the start's own notice agrees.
    testing::internal::CaptureStdout();
    // trigger() flips the mark by itself, from off to on. The handler still reads listening as
    // false, so it calls start.
    monitoring->trigger();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(monitoring->isChecked());
    listening = true;
    // A notice sets the mark to the state it reads. If it flipped the mark instead, the entry
    // would lose its tick here.
    listeningChanged();
    EXPECT_TRUE(monitoring->isChecked());
    EXPECT_EQ(calls, (std::vector<std::string>{"start"}));

    // The tray's end must run the function followListening returned, or a later notice would call
    // into a destroyed object.
    subject.reset();
    EXPECT_FALSE(listeningChanged) << "the tray stops following when it goes";
}

TEST_F(TrayTest, OnlyALeftClickActs)
{
    build();
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                              QSystemTrayIcon::Unknown})
        activate(reason);
    EXPECT_FALSE(window->visible);
    EXPECT_TRUE(calls.empty());

    activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->visible);
    // The press took the focus; the page hid the window and said so; then the activation came.
    now += std::chrono::seconds(3);
    window->visible = false;
    hideWinMsg();
    // Shown at 0 s, hidden by the page at 3 s, activated at 3.15 s: 150 ms after the page's hide
    // the click is swallowed, so the window stays hidden and no second tray-open-window is sent.
    now += std::chrono::milliseconds(150);
    activate(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(calls, (std::vector<std::string>{"tray-open-window"}));
}

} // namespace
