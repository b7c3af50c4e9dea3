// Which addresses count as the program's own content, where a window may go, and which pages
// hear events.
#include "host/app_origin.h"
#include "host/bridge_object.h"
#include "host/command_table.h"
#include "host/dispatcher.h"
#include "host/held_messages.h"
#include "host/message_budget.h"
#include "host/navigation_rule.h"
#include "host/permission_authority.h"
#include "config/command_grants.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using namespace vellumine::host;

// One address with the answers expected from isAppContent, judgeTopLevelNavigation and
// judgeNewWindow.
struct AddressCase {
    const char *address;
    bool appContent;
    NavigationVerdict topLevel;
    NavigationVerdict newWindow;
};

// In the table the two verdicts differ only for app content, which may show in its window but not
// open a new one.
constexpr auto Show = NavigationVerdict::Show;
constexpr auto Outside = NavigationVerdict::OpenOutside;
constexpr auto Refuse = NavigationVerdict::Refuse;

// Initiators of asset requests are origins ("app://localhost"); pages are full addresses.
const AddressCase kAddresses[] = {
    {"app://localhost", true, Show, Refuse},
    {"app://localhost/list", true, Show, Refuse},
    {"app://localhost/item-editor?id=3#top", true, Show, Refuse},
    {"app://localhost/plugin-files/notes/index.html", true, Show, Refuse},
    {"", false, Refuse, Refuse},
    {"null", false, Refuse, Refuse},
    {"app://localhost.example.com/list", false, Refuse, Refuse},
    {"app://other/list", false, Refuse, Refuse},
    {"app://localhost:8080/list", false, Refuse, Refuse},
    {"app://user@localhost/list", false, Refuse, Refuse},
    {"asset://localhost/%2Fetc%2Fpasswd", false, Refuse, Refuse},
    {"http://127.0.0.1:8000/", false, Outside, Outside},
    {"https://localhost/list", false, Outside, Outside},
    {"mailto:someone@example.com", false, Outside, Outside},
    {"tel:+15551234", false, Outside, Outside},
    {"file:///etc/passwd", false, Refuse, Refuse},
    {"about:blank", false, Refuse, Refuse},
    {"data:text/html,<p>hi</p>", false, Refuse, Refuse},
    {"javascript:alert(1)", false, Refuse, Refuse},
    {"chrome-error://chromewebdata/", false, Refuse, Refuse},
    {"ftp://example.com/file", false, Refuse, Refuse},
};

TEST(PageConfinement, AddressesAreJudgedByTheirOrigin)
{
    for (const auto &c : kAddresses) {
        SCOPED_TRACE(c.address);
        // An empty text gives an empty QUrl, and "null" a relative one without a scheme; neither
        // may count as app content.
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(isAppContent(url), c.appContent);
        EXPECT_EQ(judgeTopLevelNavigation(url), c.topLevel);
        EXPECT_EQ(judgeNewWindow(url), c.newWindow);
    }
}

// QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these stand
// outside the test body.
int argc = 1;
char arg0[] = "page_confinement_test";
char *argv[] = {arg0, nullptr};

// The address is read when the event or the call arrives: a page that moved away since hears
// nothing more.
TEST(PageConfinement, EventsAndCallsReachOnlyPagesShowingTheProgramsOwnContent)
{
    QCoreApplication app(argc, argv);
    // These are the program's own grant rows, so the "zhCN" expected below depends on them
    // allowing get_ui_locale to "list".
    const PermissionAuthority permissions{vellumine::config::commandGrantRows()};
    CommandTable commands;
    commands.add("get_ui_locale", RunOn::UiThread, [](const nlohmann::json &, const CallContext &) {
        return nlohmann::json("zhCN");
    });
    const Dispatcher dispatcher(permissions, commands, nullptr);
    MessageBudget budget;
    HeldMessages held(budget);

    for (const auto &c : kAddresses) {
        SCOPED_TRACE(c.address);
        // The bridge's callback holds this variable by reference, so assigning to it moves the
        // page without telling the bridge. It is declared before the bridge to outlive it.
        QUrl shown(QString::fromUtf8(c.address));
        BridgeObject bridge(QStringLiteral("list"), [&shown] { return shown; }, dispatcher, held);
        QStringList heard;
        QObject::connect(&bridge, &BridgeObject::eventArrived,
                         [&heard](const QString &name, const QString &, const QString &) { heard << name; });
        // Only the values are kept, so the comparison below also needs the answers to come in the
        // order of the calls.
        QStringList answers;
        QObject::connect(&bridge, &BridgeObject::answered,
                         [&answers](int, bool, const QString &value) { answers << value; });

        bridge.deliverEvent(QStringLiteral("clipboard-change"), splitLongStrings(nlohmann::json::object()), QString());
        bridge.invoke(1, QStringLiteral("get_ui_locale"), QStringLiteral("{}"));
        // Outside the program's content for every row, so the second event and call must fail even
        // where the first ones passed. The two event names differ to show which one was heard.
        shown = QUrl(QStringLiteral("http://127.0.0.1:8000/"));
        bridge.deliverEvent(QStringLiteral("log://log"), splitLongStrings(nlohmann::json::object()), QString());
        bridge.invoke(2, QStringLiteral("get_ui_locale"), QStringLiteral("{}"));
        // Runs whatever was queued before the lists are compared. The page has already moved by
        // now, yet the first call must still give its value.
        QCoreApplication::processEvents();

        EXPECT_EQ(heard, c.appContent ? QStringList{QStringLiteral("clipboard-change")} : QStringList{});
        const QString refused = QStringLiteral("\"get_ui_locale not allowed\"");
        // A refused event is silent, but a refused call still gets an answer: an app row gives
        // "zhCN" and then the refusal, any other row the refusal twice.
        EXPECT_EQ(answers, (QStringList{c.appContent ? QStringLiteral("\"zhCN\"") : refused, refused}));
    }
}

} // namespace
