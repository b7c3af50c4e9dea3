// Large texts between a page and the host: held for the page to fetch, or sent in pieces.
#include "host/bridge_object.h"
#include "host/command_table.h"
#include "host/dispatcher.h"
#include "host/held_messages.h"
#include "host/permission_authority.h"
#include "config/command_grants.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

using namespace vellumine::host;
using nlohmann::json;

int argc = 1;
char arg0[] = "bridge_object_test";
char *argv[] = {arg0, nullptr};

// Long, and in more than one part.
const std::string kLong(std::size_t(kPartBytes) + 1, 'x');

struct Answer {
    int id;
    bool ok;
    json value;
    bool held;
};

struct BridgeFixture : ::testing::Test {
    QCoreApplication app{argc, argv};
    PermissionAuthority permissions{vellumine::config::commandGrantRows()};
    CommandTable commands;
    std::unique_ptr<Dispatcher> dispatcher;
    HeldMessages held;
    std::unique_ptr<BridgeObject> bridge;
    std::vector<Answer> answers;

    void SetUp() override
    {
        // Answers its arguments, on a worker thread like the SQL commands.
        commands.add("echo", RunOn::Task, [](const json &args, const CallContext &) { return args; });
        dispatcher = std::make_unique<Dispatcher>(permissions, commands, nullptr);
        bridge = std::make_unique<BridgeObject>(
            QStringLiteral("list"), [] { return QUrl(QStringLiteral("app://localhost/list")); }, *dispatcher, held);
        QObject::connect(bridge.get(), &BridgeObject::answered, [this](int id, bool ok, const QString &value) {
            answers.push_back({id, ok, json::parse(value.toStdString()), false});
        });
        QObject::connect(bridge.get(), &BridgeObject::heldAnswered, [this](int id, bool ok, const QString &held) {
            answers.push_back({id, ok, fetch(held), true});
        });
    }

    // What a page makes of a held description: the JSON text with its long strings put back.
    json fetch(const QString &description)
    {
        const json found = json::parse(description.toStdString());
        const auto take = [this](const json &ticket) {
            return held.take(ticket.get<std::string>()).value_or("gone").toStdString();
        };
        json value = json::parse(found.contains("jsonTicket") ? take(found["jsonTicket"]) : found["json"].get<std::string>());
        for (const json &text : found["texts"]) {
            std::string whole;
            for (std::size_t part = 1; part < text.size(); ++part)
                whole += take(text[part]);
            value[json::json_pointer(text[0].get<std::string>())] = whole;
        }
        return value;
    }

    // Runs the event loop until COUNT answers came, for at most a generous while.
    void waitForAnswers(std::size_t count)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (answers.size() >= count)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_GE(answers.size(), count);
        std::sort(answers.begin(), answers.end(), [](const Answer &a, const Answer &b) { return a.id < b.id; });
    }
};

TEST_F(BridgeFixture, LargeEventsAreHeldForThePageAndSmallOnesGoThroughTheChannel)
{
    std::vector<std::tuple<QString, json, bool>> heard; // name, payload, held
    QObject::connect(bridge.get(), &BridgeObject::eventArrived, [&](const QString &name, const QString &payload, const QString &) {
        heard.emplace_back(name, json::parse(payload.toStdString()), false);
    });
    QObject::connect(bridge.get(), &BridgeObject::heldEventArrived, [&](const QString &name, const QString &held, const QString &) {
        heard.emplace_back(name, fetch(held), true);
    });
    const json small = {{"content", "x"}, {"type", "text"}};
    const json longString = {{"content", kLong}, {"type", "text"}};
    json manyRows = json::array();
    for (int i = 0; i < 10000; ++i)
        manyRows.push_back({{"id", i}, {"name~/", "row"}});
    manyRows[7]["name~/"] = kLong;
    for (const json &payload : {small, longString, manyRows})
        bridge->deliverEvent(QStringLiteral("e"), splitLongStrings(payload), QString());
    ASSERT_EQ(heard.size(), 3u);
    // Compared whole, printed never: the texts are long.
    EXPECT_TRUE(heard[0] == std::make_tuple(QStringLiteral("e"), small, false));
    EXPECT_TRUE(heard[1] == std::make_tuple(QStringLiteral("e"), longString, true));
    EXPECT_TRUE(heard[2] == std::make_tuple(QStringLiteral("e"), manyRows, true));
}

TEST_F(BridgeFixture, LargeAnswersAreHeldAndSmallOnesGoThroughTheChannel)
{
    bridge->invoke(1, QStringLiteral("echo"), QStringLiteral("{\"a\":1}"));
    bridge->invoke(2, QStringLiteral("echo"), QString::fromStdString(json{{"a", kLong}}.dump()));
    bridge->invoke(3, QStringLiteral("echo"), QStringLiteral("{\"broken\""));
    waitForAnswers(3);
    EXPECT_EQ(answers[0].value, json({{"a", 1}}));
    EXPECT_FALSE(answers[0].held);
    EXPECT_TRUE(answers[1].value == json({{"a", kLong}}));
    EXPECT_TRUE(answers[1].held);
    EXPECT_FALSE(answers[2].ok);
    EXPECT_EQ(answers[2].value, "invalid arguments: not JSON");
}

TEST_F(BridgeFixture, ArgumentsInPiecesMakeOneCallEachAlsoWhenCallsInterleave)
{
    // Text 0 is the JSON; the long strings go where the pointers say, non-ASCII text whole.
    const QString first = QStringLiteral("{\"values\":[null,1],\"a/b~\":null}");
    const QString text = QStringLiteral("aé中😀\"\\");
    bridge->appendText(7, 0, first.left(9));
    bridge->appendText(8, 0, QStringLiteral("{\"n\":"));
    bridge->appendText(7, 0, first.mid(9));
    bridge->appendText(7, 1, text.left(4));
    bridge->appendText(8, 0, QStringLiteral("2}"));
    bridge->appendText(7, 1, text.mid(4));
    bridge->appendText(7, 2, QStringLiteral("second"));
    bridge->invokeWithTexts(8, QStringLiteral("echo"), QStringLiteral("[]"));
    bridge->invokeWithTexts(7, QStringLiteral("echo"), QStringLiteral("[\"/values/0\",\"/a~1b~0\"]"));
    // Calls that cannot be made: broken JSON, a pointer to no null, a text without a pointer,
    // nothing appended at all.
    bridge->appendText(9, 0, QStringLiteral("{\"broken\""));
    bridge->invokeWithTexts(9, QStringLiteral("echo"), QStringLiteral("[]"));
    bridge->appendText(10, 0, QStringLiteral("{\"values\":[1]}"));
    bridge->appendText(10, 1, QStringLiteral("x"));
    bridge->invokeWithTexts(10, QStringLiteral("echo"), QStringLiteral("[\"/values/0\"]"));
    bridge->appendText(11, 0, QStringLiteral("{}"));
    bridge->appendText(11, 1, QStringLiteral("x"));
    bridge->invokeWithTexts(11, QStringLiteral("echo"), QStringLiteral("[]"));
    bridge->invokeWithTexts(12, QStringLiteral("echo"), QStringLiteral("[]"));
    waitForAnswers(6);
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0].value, json({{"values", {text.toStdString(), 1}}, {"a/b~", "second"}}));
    EXPECT_EQ(answers[1].value, json({{"n", 2}}));
    for (std::size_t i = 2; i < answers.size(); ++i) {
        SCOPED_TRACE(answers[i].id);
        EXPECT_FALSE(answers[i].ok);
        EXPECT_EQ(answers[i].value, "invalid arguments: not JSON");
    }
}

} // namespace
