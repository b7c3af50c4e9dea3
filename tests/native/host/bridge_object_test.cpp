// Calls and events between a page and the host: in the order the page made them, large texts held
// for the page to fetch or sent in pieces, within the page's budget.
#include "host/bridge_object.h"
#include "host/command_table.h"
#include "host/dispatcher.h"
#include "host/held_messages.h"
#include "host/message_budget.h"
#include "host/permission_authority.h"
#include "config/command_grants.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>

namespace {

using namespace vellumine::host;
using nlohmann::json;

int argc = 1;
char arg0[] = "bridge_object_test";
char *argv[] = {arg0, nullptr};

// Long, and in more than one part.
const std::string kLong(std::size_t(kPartBytes) + 1, 'x');
constexpr std::int64_t kMiB = std::int64_t(1) << 20;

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
    std::unique_ptr<MessageBudget> budget;
    std::unique_ptr<HeldMessages> held;
    std::unique_ptr<BridgeObject> bridge;
    QUrl shown{QStringLiteral("app://localhost/list")};
    std::vector<Answer> answers;
    // The "n" of every "record", "held" and "outside" call, in the order they ran; worker threads
    // write it too.
    std::mutex ranMutex;
    std::vector<int> ran;
    // Keeps the "held" and "outside" calls running until opened.
    std::promise<void> gate;
    std::shared_future<void> gateOpened = gate.get_future().share();
    // How many of them have started.
    std::atomic<int> waiting{0};

    void note(int n)
    {
        const std::lock_guard lock(ranMutex);
        ran.push_back(n);
    }
    std::vector<int> ranSoFar()
    {
        const std::lock_guard lock(ranMutex);
        return ran;
    }
    void openGate()
    {
        if (gateOpened.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            gate.set_value();
    }
    void TearDown() override
    {
        // No worker is left waiting when the fixture goes.
        openGate();
        QThreadPool::globalInstance()->waitForDone();
    }

    void SetUp() override
    {
        // Answers its arguments, on a worker thread like the SQL commands.
        commands.add("echo", RunOn::Task, [](const json &args, const CallContext &) { return args; });
        // Answers a text of the size asked for, as a select of large rows does.
        commands.add("make", RunOn::Task, [](const json &args, const CallContext &) {
            return json{{"text", std::string(args.value("bytes", std::size_t(0)), 'z')}};
        });
        // Notes its call on the GUI thread, like a clipboard write.
        commands.add("record", RunOn::UiThread, [this](const json &args, const CallContext &) {
            note(args.value("n", -1));
            return json(true);
        });
        // Runs on a worker until the gate opens, then notes its call, like a slow query.
        commands.add("held", RunOn::Task, [this](const json &args, const CallContext &) {
            ++waiting;
            gateOpened.wait();
            note(args.value("n", -1));
            return json(true);
        });
        // The same, waiting on the world outside: the page's next call need not wait for it.
        commands.add("outside", RunOn::Task, [this](const json &args, const CallContext &) {
            ++waiting;
            gateOpened.wait();
            note(args.value("n", -1));
            return json(true);
        }, CommandLane::Beside);
        // Notes its call, and a call arrives while it runs, as in a command that spins an event loop.
        commands.add("reenter", RunOn::UiThread, [this](const json &args, const CallContext &) {
            note(args.value("n", -1));
            bridge->invoke(args.value("then", 0), QStringLiteral("record"),
                           QString::fromStdString(json{{"n", args.value("then", 0)}}.dump()));
            return json(true);
        });
        dispatcher = std::make_unique<Dispatcher>(permissions, commands, nullptr);
        makeBridge(MessageBudget::kPageBytes, MessageBudget::kTotalBytes);
    }

    void makeBridge(std::int64_t pageBytes, std::int64_t totalBytes, std::int64_t ownBytes = MessageBudget::kOwnBytes)
    {
        bridge.reset();
        held.reset();
        budget = std::make_unique<MessageBudget>(pageBytes, totalBytes, ownBytes);
        held = std::make_unique<HeldMessages>(*budget);
        bridge = std::make_unique<BridgeObject>(QStringLiteral("list"), [this] { return shown; }, *dispatcher, *held);
        QObject::connect(bridge.get(), &BridgeObject::answered, [this](int id, bool ok, const QString &value) {
            answers.push_back({id, ok, json::parse(value.toStdString()), false});
        });
        QObject::connect(bridge.get(), &BridgeObject::heldAnswered, [this](int id, bool ok, const QString &described) {
            answers.push_back({id, ok, fetch(described), true});
        });
    }

    // What a page makes of a held description: the JSON text with its long strings put back.
    json fetch(const QString &description)
    {
        const json found = json::parse(description.toStdString());
        const auto take = [this](const json &ticket) {
            QByteArray text;
            const auto outcome = held->take(ticket.get<std::string>(), bridge->pageKey(), text);
            return outcome == HeldMessages::Take::Taken ? text.toStdString() : std::string("gone");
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

    // Sends ARGS as a page sends large arguments, in pieces of at most PIECE characters that keep
    // each surrogate pair whole; CLOSE false leaves the call open.
    void sendLarge(int id, const QString &command, const json &args, bool close = true,
                   qsizetype piece = kPieceUnits)
    {
        const SplitJson split = splitLongStrings(args);
        json pointers = json::array();
        // QString::fromUtf8 would drop a byte-order mark at the start.
        const auto utf16 = [](const QByteArray &utf8) {
            return QString(QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom)(utf8));
        };
        std::vector<QString> texts{utf16(split.json)};
        for (const LongString &text : split.longStrings) {
            pointers.push_back(text.pointer);
            QByteArray whole;
            for (const QByteArray &part : text.parts)
                whole += part;
            texts.push_back(utf16(whole));
        }
        bridge->openCall(id, command, QString::fromStdString(pointers.dump()));
        for (std::size_t index = 0; index < texts.size(); ++index) {
            const QString &text = texts[index];
            for (qsizetype at = 0, end = 0; at == 0 || at < text.size(); at = end) {
                end = std::min(text.size(), at + piece);
                if (end < text.size() && text.at(end - 1).isHighSurrogate())
                    --end;
                bridge->appendText(id, int(index), QChar(kPieceLead) + text.mid(at, end - at));
                if (end == 0)
                    break;
            }
        }
        if (close)
            bridge->closeCall(id);
    }

    // Runs the event loop until DONE, for at most a generous while.
    static void waitUntil(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void waitForAnswers(std::size_t count)
    {
        waitUntil([&] { return answers.size() >= count; });
        ASSERT_GE(answers.size(), count);
    }

    const Answer &answerTo(int id) const
    {
        static const Answer none{0, false, "no answer", false};
        for (const Answer &answer : answers)
            if (answer.id == id)
                return answer;
        return none;
    }
};

TEST_F(BridgeFixture, LargeEventsAreHeldForThePageAndSmallOnesGoThroughTheChannel)
{
    std::vector<std::tuple<QString, json, bool>> heard; // name, payload, held
    QObject::connect(bridge.get(), &BridgeObject::eventArrived, [&](const QString &name, const QString &payload, const QString &) {
        heard.emplace_back(name, json::parse(payload.toStdString()), false);
    });
    QObject::connect(bridge.get(), &BridgeObject::heldEventArrived, [&](const QString &name, const QString &described, const QString &) {
        heard.emplace_back(name, fetch(described), true);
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
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(BridgeFixture, LargeAnswersAreHeldAndSmallOnesGoThroughTheChannel)
{
    bridge->invoke(1, QStringLiteral("echo"), QStringLiteral("{\"a\":1}"));
    bridge->invoke(2, QStringLiteral("echo"), QString::fromStdString(json{{"a", kLong}}.dump()));
    bridge->invoke(3, QStringLiteral("echo"), QStringLiteral("{\"broken\""));
    waitForAnswers(3);
    EXPECT_EQ(answerTo(1).value, json({{"a", 1}}));
    EXPECT_FALSE(answerTo(1).held);
    EXPECT_TRUE(answerTo(2).value == json({{"a", kLong}}));
    EXPECT_TRUE(answerTo(2).held);
    EXPECT_FALSE(answerTo(3).ok);
    EXPECT_EQ(answerTo(3).value, "invalid arguments: not JSON");
}

// A small call made after a large one waits for it, however the pieces interleave.
TEST_F(BridgeFixture, CallsRunInTheOrderThePageMadeThem)
{
    const QString record = QStringLiteral("record");
    sendLarge(1, record, {{"n", 1}, {"text", kLong}}, false);
    bridge->invoke(2, record, QStringLiteral("{\"n\":2}"));
    sendLarge(3, record, {{"n", 3}, {"text", kLong}});
    bridge->invoke(4, record, QStringLiteral("{\"n\":4}"));
    EXPECT_TRUE(ranSoFar().empty());
    bridge->closeCall(1);
    waitForAnswers(4);
    EXPECT_EQ(ranSoFar(), (std::vector<int>{1, 2, 3, 4}));
    // With nothing waiting, a small call runs at once.
    bridge->invoke(5, record, QStringLiteral("{\"n\":5}"));
    EXPECT_EQ(ranSoFar().back(), 5);

    // A call that arrives while a command runs comes after the calls already waiting.
    ran.clear();
    sendLarge(6, QStringLiteral("reenter"), {{"n", 6}, {"then", 8}, {"text", kLong}}, false);
    bridge->invoke(7, record, QStringLiteral("{\"n\":7}"));
    bridge->closeCall(6);
    waitUntil([&] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(BridgeFixture, ArgumentsInPiecesArriveWithEveryCharacter)
{
    // Eight UTF-16 units, cut into pieces of eight: every piece of the long text starts with a
    // byte-order mark, and the pair of the emoji is never cut. Pointers with ~ and /.
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "\xEF\xBB\xBF" "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"\\";
    const json args = {{"values", {text, 1}}, {"a/b~", kLong}, {"\xEF\xBB\xBF" "key", "\xEF\xBB\xBF"}};
    sendLarge(8, QStringLiteral("echo"), args, true, 8);
    waitForAnswers(1);
    EXPECT_TRUE(answerTo(8).value == args);
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(BridgeFixture, CallsThatCannotBeMadeAnswerAnErrorAndKeepNothing)
{
    struct Case {
        const char *name;
        std::function<void(BridgeObject &, int id)> send;
    };
    const auto piece = [](const char *text) { return QChar(kPieceLead) + QString::fromUtf8(text); };
    const Case cases[] = {
        {"broken JSON", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[]"));
             b.appendText(id, 0, piece("{\"broken\""));
             b.closeCall(id);
         }},
        {"a pointer to no null", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[\"/values/0\"]"));
             b.appendText(id, 0, piece("{\"values\":[1]}"));
             b.appendText(id, 1, piece("x"));
             b.closeCall(id);
         }},
        {"a text without a pointer", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[]"));
             b.appendText(id, 0, piece("{}"));
             b.appendText(id, 1, piece("x"));
             b.closeCall(id);
         }},
        {"closed without its texts", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[]"));
             b.closeCall(id);
         }},
        {"a piece without its lead", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[]"));
             b.appendText(id, 0, QStringLiteral("{}"));
         }},
        {"a text skipped", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[\"/a\",\"/b\"]"));
             b.appendText(id, 0, piece("{\"a\":null,\"b\":null}"));
             b.appendText(id, 2, piece("x"));
         }},
        {"pointers that are no list of texts", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[1]"));
         }},
        {"arguments that are no object", [&](BridgeObject &b, int id) {
             b.openCall(id, QStringLiteral("echo"), QStringLiteral("[]"));
             b.appendText(id, 0, piece("[1,2]"));
             b.closeCall(id);
         }},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        c.send(*bridge, ++id);
        waitForAnswers(1);
        EXPECT_EQ(answerTo(id).value, "invalid arguments: not JSON");
        EXPECT_EQ(budget->held(), 0);
    }
    // Pieces and closes of calls never opened change nothing and answer nothing.
    answers.clear();
    bridge->appendText(999, 0, piece("{}"));
    bridge->closeCall(999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(budget->held(), 0);
}

// Refused as the call itself would be, before any piece is kept.
TEST_F(BridgeFixture, OpeningACallIsCheckedAsTheCallIs)
{
    struct Case {
        const char *command;
        const char *shows;
        const char *answer;
    };
    const Case cases[] = {
        {"plugin:window|maximize", "app://localhost/list", "plugin:window|maximize not allowed"},
        {"nothing_of_that_name", "app://localhost/list", "Command nothing_of_that_name not found"},
        {"echo", "http://127.0.0.1:8000/", "echo not allowed"},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        answers.clear();
        shown = QUrl(QString::fromUtf8(c.shows));
        sendLarge(++id, QString::fromUtf8(c.command), {{"text", kLong}});
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answerTo(id).value, c.answer);
        EXPECT_EQ(budget->held(), 0);
    }
}

TEST_F(BridgeFixture, PiecesFromAPageThatMovedAwayAreRefused)
{
    sendLarge(1, QStringLiteral("echo"), {{"text", kLong}}, false);
    shown = QUrl(QStringLiteral("http://127.0.0.1:8000/"));
    bridge->appendText(1, 1, QChar(kPieceLead) + QStringLiteral("more"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answerTo(1).value, "echo not allowed");
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(BridgeFixture, PastItsBoundAPageGetsAClearErrorAndTheRoomComesBack)
{
    makeBridge(2 * kMiB, 3 * kMiB);
    // Arguments: refused at the piece that passes the bound; what came before is let go.
    const std::string tooLong(std::size_t(3 * kMiB), 'y');
    sendLarge(1, QStringLiteral("echo"), {{"text", tooLong}});
    waitForAnswers(1);
    EXPECT_EQ(answerTo(1).value, "the arguments of echo are too large: the host holds at most 2 MiB of large "
                                 "messages for one window");
    EXPECT_EQ(budget->held(), 0);

    // A small call that would wait behind a call 1,500 bytes short of the bound is refused at once:
    // waiting costs it about 1 KiB of its own.
    answers.clear();
    sendLarge(5, QStringLiteral("record"), {{"n", 5}, {"text", std::string(std::size_t(2 * kMiB - 1500), 'w')}}, false);
    bridge->invoke(6, QStringLiteral("record"), QStringLiteral("{\"n\":6}"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answerTo(6).value, "the arguments of record are too large: the host holds at most 2 MiB of large "
                                 "messages for one window");
    bridge->pageStarted();
    EXPECT_EQ(budget->held(), 0);

    // Answers nobody fetched: one is held, the next would pass the bound.
    std::vector<QString> unfetched;
    QObject::disconnect(bridge.get(), &BridgeObject::heldAnswered, nullptr, nullptr);
    QObject::connect(bridge.get(), &BridgeObject::heldAnswered,
                     [&](int, bool, const QString &described) { unfetched.push_back(described); });
    const json halfBound = {{"text", std::string(std::size_t(kMiB + kMiB / 2), 'z')}};
    bridge->invoke(2, QStringLiteral("echo"), QString::fromStdString(halfBound.dump()));
    waitUntil([&] { return !unfetched.empty(); });
    ASSERT_EQ(unfetched.size(), 1u);
    answers.clear();
    bridge->invoke(3, QStringLiteral("make"), QString::fromStdString(json{{"bytes", kMiB + kMiB / 2}}.dump()));
    waitForAnswers(1);
    EXPECT_EQ(answerTo(3).value, "the answer of make is too large: the host holds at most 2 MiB of large "
                                 "messages for one window");
    // An event past the bound does not reach the page.
    int heard = 0;
    QObject::connect(bridge.get(), &BridgeObject::heldEventArrived, [&] { ++heard; });
    bridge->deliverEvent(QStringLiteral("clipboard-change"), splitLongStrings(halfBound), QString());
    EXPECT_EQ(heard, 0);

    // Once fetched, the room is back.
    EXPECT_TRUE(fetch(unfetched[0]) == halfBound);
    EXPECT_EQ(budget->held(), 0);
    sendLarge(4, QStringLiteral("echo"), halfBound);
    waitUntil([&] { return unfetched.size() == 2; });
    ASSERT_EQ(unfetched.size(), 2u);
    EXPECT_TRUE(fetch(unfetched[1]) == halfBound);
}

TEST_F(BridgeFixture, CallsThatStopArrivingAreGivenUpAndTheCallsBehindThemGoOn)
{
    const QString record = QStringLiteral("record");
    sendLarge(1, record, {{"n", 1}, {"text", kLong}}, false);
    bridge->invoke(2, record, QStringLiteral("{\"n\":2}"));
    const auto now = BridgeObject::Clock::now();
    bridge->dropStalledCalls(now + BridgeObject::kUnfinishedCallKept - std::chrono::seconds(5));
    EXPECT_TRUE(ran.empty());
    bridge->dropStalledCalls(now + BridgeObject::kUnfinishedCallKept + std::chrono::seconds(1));
    EXPECT_EQ(answerTo(1).value, "the arguments of record stopped arriving");
    EXPECT_EQ(ran, std::vector<int>{2});

    // A new document gives up what the one before it left half sent.
    sendLarge(3, record, {{"n", 3}, {"text", kLong}}, false);
    bridge->invoke(4, record, QStringLiteral("{\"n\":4}"));
    bridge->pageStarted();
    EXPECT_EQ(answerTo(3).value, "the page was replaced before the arguments of record arrived");
    EXPECT_EQ(ran, (std::vector<int>{2, 4}));
    // A piece that still comes for it is not kept.
    bridge->appendText(3, 1, QChar(kPieceLead) + QStringLiteral("late"));
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(BridgeFixture, APageThatGoesGivesBackAllItHeld)
{
    sendLarge(1, QStringLiteral("echo"), {{"text", kLong}}, false);
    bridge->deliverEvent(QStringLiteral("e"), splitLongStrings(json{{"text", kLong}}), QString());
    EXPECT_GT(budget->held(), 2 * kPartBytes);
    bridge.reset();
    EXPECT_EQ(budget->held(), 0);
}

// Commands on the worker pool take effect in the page's order too: a call waits until the one
// before it has answered, unless that one waits on the world outside.
TEST_F(BridgeFixture, ACallWaitsForTheCommandBeforeItToAnswer)
{
    bridge->invoke(1, QStringLiteral("held"), QStringLiteral("{\"n\":1}"));
    sendLarge(2, QStringLiteral("held"), {{"n", 2}, {"text", kLong}});
    bridge->invoke(3, QStringLiteral("record"), QStringLiteral("{\"n\":3}"));
    // The call outside does not hold the one behind it.
    bridge->invoke(4, QStringLiteral("outside"), QStringLiteral("{\"n\":4}"));
    bridge->invoke(5, QStringLiteral("record"), QStringLiteral("{\"n\":5}"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranSoFar().empty());
    EXPECT_TRUE(answers.empty());
    openGate();
    waitForAnswers(5);
    const std::vector<int> order = ranSoFar();
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::count(order.begin(), order.end(), 4), 1);
    EXPECT_LT(std::find(order.begin(), order.end(), 3), std::find(order.begin(), order.end(), 5));
    EXPECT_EQ(budget->held(), 0);

    // With the gate shut, 5 runs while 4 still waits outside.
    ran.clear();
    answers.clear();
    gate = {};
    gateOpened = gate.get_future().share();
    bridge->invoke(6, QStringLiteral("outside"), QStringLiteral("{\"n\":6}"));
    bridge->invoke(7, QStringLiteral("record"), QStringLiteral("{\"n\":7}"));
    EXPECT_EQ(ranSoFar(), std::vector<int>{7});
    openGate();
    waitForAnswers(2);
}

// What a call's arguments take is held until its command has answered, not only until it starts.
TEST_F(BridgeFixture, ARunningCallKeepsItsRoomUntilItHasAnswered)
{
    makeBridge(2 * kMiB, 3 * kMiB);
    const std::string text(std::size_t(kMiB + kMiB / 2), 'r');
    sendLarge(1, QStringLiteral("outside"), {{"n", 1}, {"text", text}});
    waitUntil([&] { return waiting == 1; });
    ASSERT_EQ(waiting, 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_GT(budget->held(), kMiB);
    sendLarge(2, QStringLiteral("echo"), {{"text", text}});
    waitForAnswers(1);
    EXPECT_EQ(answerTo(2).value, "the arguments of echo are too large: the host holds at most 2 MiB of large "
                                 "messages for one window");
    openGate();
    waitForAnswers(2);
    EXPECT_EQ(answerTo(1).value, true);
    EXPECT_EQ(budget->held(), 0);
    sendLarge(3, QStringLiteral("echo"), {{"n", 3}, {"text", std::string(std::size_t(kMiB), 'r')}});
    waitForAnswers(3);
    EXPECT_TRUE(answerTo(3).ok);
}

// Parsed, a text of many small values takes many times its size: that is what counts.
TEST_F(BridgeFixture, ArgumentsAreBoundedByWhatParsingThemMakes)
{
    makeBridge(2 * kMiB, 3 * kMiB);
    // 300 KB of "0," is far less than the bound as text.
    const json zeros = {{"values", json(std::vector<int>(150000, 0))}};
    sendLarge(1, QStringLiteral("echo"), zeros);
    waitForAnswers(1);
    EXPECT_EQ(answerTo(1).value, "the arguments of echo are too large: the host holds at most 2 MiB of large "
                                 "messages for one window");
    EXPECT_EQ(budget->held(), 0);
    // As many bytes in one string pass.
    sendLarge(2, QStringLiteral("echo"), {{"values", {std::string(zeros.dump().size(), '0')}}});
    waitForAnswers(2);
    EXPECT_TRUE(answerTo(2).ok);

    // A short call counts what it parses to as well, whether it runs at once or waits.
    const QString zerosText = QString::fromStdString(zeros.dump());
    answers.clear();
    bridge->invoke(3, QStringLiteral("echo"), zerosText);
    bridge->invoke(4, QStringLiteral("held"), QStringLiteral("{}"));
    bridge->invoke(5, QStringLiteral("echo"), zerosText);
    for (const int id : {3, 5})
        EXPECT_EQ(answerTo(id).value, "the arguments of echo are too large: the host holds at most 2 MiB of large "
                                      "messages for one window") << id;
    // Short calls queued behind a slow one stop at the bound, not at many times it.
    const QString tenth = QString::fromStdString(json{{"values", json(std::vector<int>(15000, 0))}}.dump());
    int id = 10;
    while (answers.size() < 3 && id < 100)
        bridge->invoke(id++, QStringLiteral("echo"), tenth);
    EXPECT_LT(id, 30);
    EXPECT_LE(budget->heldFor(bridge->pageKey()), 2 * kMiB);
    openGate();
    waitForAnswers(std::size_t(id - 10 + 3));
    EXPECT_EQ(budget->held(), 0);
}

// A lone surrogate in a long string is refused as the same string is in a short call.
TEST_F(BridgeFixture, ALoneSurrogateIsRefusedInShortAndLongStringsAlike)
{
    const QString lead = QString(QChar(kPieceLead));
    const QString longText(int(kLargeBytes), QChar(u'l'));
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"a high surrogate at the end", longText + QChar(0xD800)},
        {"a high surrogate inside", longText + QChar(0xD83D) + QStringLiteral("x")},
        {"a low surrogate alone", QChar(0xDE00) + longText},
    };
    // The page writes a lone surrogate in a short call's JSON text as an escape; the channel could
    // carry it as it is.
    bridge->invoke(1, QStringLiteral("echo"), QStringLiteral("{\"text\":\"\\ud800\"}"));
    bridge->invoke(2, QStringLiteral("echo"), QStringLiteral("{\"text\":\"") + QChar(0xD800) + QStringLiteral("\"}"));
    waitForAnswers(2);
    EXPECT_EQ(answerTo(1).value, "invalid arguments: not JSON");
    EXPECT_EQ(answerTo(2).value, "invalid arguments: not JSON");
    int id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        bridge->openCall(++id, QStringLiteral("echo"), QStringLiteral("[\"/text\"]"));
        bridge->appendText(id, 0, lead + QStringLiteral("{\"text\":null}"));
        bridge->appendText(id, 1, lead + c.text);
        bridge->closeCall(id);
        waitForAnswers(1);
        EXPECT_EQ(answerTo(id).value, "invalid arguments: not JSON");
        EXPECT_EQ(budget->held(), 0);
    }
}

// A new document gives up at once what the one before it held, and has a key of its own.
TEST_F(BridgeFixture, ANewDocumentStartsWithNothingOfTheOldOnesAndAKeyOfItsOwn)
{
    std::vector<QString> unfetched;
    QObject::disconnect(bridge.get(), &BridgeObject::heldAnswered, nullptr, nullptr);
    QObject::connect(bridge.get(), &BridgeObject::heldAnswered,
                     [&](int, bool, const QString &described) { unfetched.push_back(described); });
    bridge->invoke(1, QStringLiteral("echo"), QString::fromStdString(json{{"a", kLong}}.dump()));
    waitUntil([&] { return !unfetched.empty(); });
    ASSERT_EQ(unfetched.size(), 1u);
    const std::string oldKey = bridge->pageKey();
    EXPECT_GT(budget->held(), kPartBytes);
    // A call of the old document still running, and one half sent.
    bridge->invoke(2, QStringLiteral("held"), QStringLiteral("{\"n\":2}"));
    sendLarge(3, QStringLiteral("echo"), {{"text", kLong}}, false);

    bridge->documentLoading();
    EXPECT_NE(bridge->pageKey(), oldKey);
    // What is left is the running call's own small room, until it answers.
    EXPECT_GT(budget->held(), 0);
    EXPECT_LT(budget->held(), 4096);
    const json described = json::parse(unfetched[0].toStdString());
    QByteArray text;
    EXPECT_EQ(held->take(described["texts"][0][1].get<std::string>(), bridge->pageKey(), text),
              HeldMessages::Take::Gone);
    // The old document's call still runs, and answers nobody.
    openGate();
    waitUntil([&] { return ranSoFar() == std::vector<int>{2}; });
    EXPECT_EQ(ranSoFar(), std::vector<int>{2});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(budget->held(), 0);
}

// A page whose render process ended hears nothing and keeps nothing held; the document that loads
// next hears again. Native code is told once each time a document the window showed is gone.
TEST_F(BridgeFixture, ADocumentWhoseRenderProcessEndedHearsNothingAndHoldsNothing)
{
    std::vector<QString> heard;
    QObject::connect(bridge.get(), &BridgeObject::eventArrived,
                     [&](const QString &name, const QString &, const QString &) { heard.push_back(name); });
    QObject::connect(bridge.get(), &BridgeObject::heldEventArrived,
                     [&](const QString &name, const QString &, const QString &) { heard.push_back(name); });
    int left = 0;
    QObject::connect(bridge.get(), &BridgeObject::documentLeft, [&] { ++left; });
    const auto deliver = [&](const char *name, const json &payload) {
        return bridge->deliverEvent(QString::fromLatin1(name), splitLongStrings(payload), QString());
    };

    bridge->documentLoading();
    EXPECT_EQ(left, 0) << "the first document replaces none";
    deliver("held", {{"text", kLong}});
    sendLarge(1, QStringLiteral("echo"), {{"text", kLong}}, false);
    EXPECT_GT(budget->held(), 2 * kPartBytes);
    const std::string oldKey = bridge->pageKey();

    bridge->documentEnded();
    bridge->documentEnded();
    EXPECT_EQ(left, 1);
    EXPECT_NE(bridge->pageKey(), oldKey);
    EXPECT_EQ(budget->held(), 0);
    EXPECT_EQ(deliver("small", {{"n", 1}}), std::nullopt);
    EXPECT_EQ(deliver("large", {{"text", kLong}}), std::nullopt);
    EXPECT_EQ(budget->held(), 0);

    // The page loads again: it was left already at the end.
    bridge->documentLoading();
    EXPECT_EQ(left, 1);
    deliver("again", {{"n", 2}});
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("held"), QStringLiteral("again")}));
    // A reload of a live document leaves it.
    bridge->documentLoading();
    EXPECT_EQ(left, 2);
    // The half-sent call was given up with its document, which is gone: nobody hears of it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
}

// A call that gives up the page's own work runs at once, ahead of the calls waiting in the lane;
// the calls of a document that has gone are told so, those running and those still to run.
TEST_F(BridgeFixture, AGiveUpGoesAheadAndTheCallsOfAGoneDocumentKnowIt)
{
    std::mutex seenMutex;
    std::map<int, std::shared_ptr<const std::atomic_bool>> pageLeft;
    commands.add("watched", RunOn::Task, [&](const json &args, const CallContext &context) {
        {
            const std::lock_guard lock(seenMutex);
            pageLeft[args.value("n", -1)] = context.pageLeft;
        }
        ++waiting;
        gateOpened.wait();
        note(args.value("n", -1));
        return json(true);
    });
    commands.add("ahead", RunOn::UiThread, [this](const json &args, const CallContext &) {
        note(args.value("n", -1));
        return json(true);
    }, CommandLane::Ahead);
    const auto leftOf = [&](int n) {
        const std::lock_guard lock(seenMutex);
        return pageLeft.count(n) && pageLeft[n] ? std::optional<bool>(pageLeft[n]->load()) : std::nullopt;
    };

    bridge->invoke(1, QStringLiteral("watched"), QStringLiteral("{\"n\":1}"));
    bridge->invoke(2, QStringLiteral("watched"), QStringLiteral("{\"n\":2}"));
    bridge->invoke(3, QStringLiteral("ahead"), QStringLiteral("{\"n\":3}"));
    EXPECT_EQ(ranSoFar(), std::vector<int>{3});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, 3);
    waitUntil([&] { return waiting == 1; });
    EXPECT_EQ(leftOf(1), false);

    bridge->documentLoading();
    EXPECT_EQ(leftOf(1), true);
    openGate();
    waitUntil([&] { return ranSoFar().size() == 3; });
    // The call the old document left waiting runs, knowing its page has gone.
    EXPECT_EQ(ranSoFar(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(leftOf(2), true);
    bridge->invoke(4, QStringLiteral("watched"), QStringLiteral("{\"n\":4}"));
    waitForAnswers(2);
    EXPECT_EQ(answerTo(4).ok, true);
    EXPECT_EQ(leftOf(4), false);
}

TEST_F(BridgeFixture, AnEventTooLargeForThePageSaysWhy)
{
    makeBridge(kMiB, 2 * kMiB);
    int heard = 0;
    QObject::connect(bridge.get(), &BridgeObject::heldEventArrived, [&] { ++heard; });
    const json fits = {{"text", std::string(std::size_t(kMiB / 2), 'e')}};
    const json tooLarge = {{"text", std::string(std::size_t(kMiB + 1), 'e')}};
    EXPECT_EQ(bridge->deliverEvent(QStringLiteral("e"), splitLongStrings(fits), QString()), std::nullopt);
    EXPECT_EQ(bridge->deliverEvent(QStringLiteral("big"), splitLongStrings(tooLarge), QString()),
              "the event big did not reach window list: the host holds at most 1 MiB of large messages for one "
              "window");
    EXPECT_EQ(heard, 1);
}

} // namespace
