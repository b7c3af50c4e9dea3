/*
 * Tests moving a registry key with everything below it, using a fake registry that can be told to
 * fail at a chosen step. seeded() lays out the source tree, subtree() takes snapshots that can be
 * rebased so that source and destination compare directly, and failOn() builds the faults. A
 * parameterised test runs one failing move per table row, then compares the end of the log and the
 * keys that are left. The last test goes through the registered commands instead of calling the
 * move directly.
 */
#include "commands/regedit/move_registry_key.h"

#include "commands/regedit/regedit_commands.h"
#include "commands/regedit/regedit_fixture.h"
#include "host/services/run_command.h"
#include "platform/fake/fake_registry.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

namespace {

using namespace vellumine;
using platform::FakeRegistry;
using platform::RegistryType;
using Op = FakeRegistry::Operation;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr const char *kOld = commands::regedit::kClipboardKey;
constexpr const char *kNew = commands::regedit::kClipboardBackupKey;
const std::string kOldSub = std::string(kOld) + "\\Sub";
const std::string kOldDeeper = std::string(kOld) + "\\Sub\\Deeper";
const std::string kNewSub = std::string(kNew) + "\\Sub";

// The clipboard key with nested subkeys, one of them empty.
FakeRegistry seeded()
{
    FakeRegistry registry;
    registry.seed(kOld, test::clipboardValues());
    registry.seed(kOldSub, {test::value("Level", RegistryType::Dword, {2, 0, 0, 0})});
    // The bytes are "%A%" in UTF-16LE with its terminator; the move has to carry them over raw,
    // without expanding the variable.
    registry.seed(kOldDeeper, {test::value("Path", RegistryType::ExpandSz, {'%', 0, 'A', 0, '%', 0, 0, 0})});
    registry.seed(std::string(kOld) + "\\Empty");
    return registry;
}

// The keys at and below ROOT, renamed to sit below AS; what a move should have produced.
std::map<std::string, std::vector<platform::RegistryValue>> subtree(const FakeRegistry &registry, const std::string &root,
                                                                   const std::string &as)
{
    std::map<std::string, std::vector<platform::RegistryValue>> keys;
    for (const auto &[path, values] : registry.keys()) {
        // The backslash in the prefix matters: the backup key's path begins with the whole
        // clipboard path, so a bare prefix test would count "Clipboard-Backup" as part of
        // "Clipboard". With ROOT the backup key and AS the clipboard key,
        // "...\Clipboard-Backup\Sub" is filed as "...\Clipboard\Sub".
        if (path == root || path.starts_with(root + "\\"))
            keys[as + path.substr(root.size())] = values;
    }
    return keys;
}

FakeRegistry::Fault failOn(Op operation, std::string path, std::string error = "the disk has gone")
{
    // Captures by copy, since the returned function outlives the arguments of failOn(). The path
    // must match exactly, so a fault on a key does not hit its subkeys, and nullopt lets the
    // operation go ahead.
    return [=](Op op, const std::string &at) -> platform::RegistryFailure {
        if (op == operation && at == path)
            return error;
        return std::nullopt;
    };
}

TEST(MoveRegistryKey, MovesEveryValueAndSubkeyByteForByteAndLogsEachStep)
{
    test::RegeditLog log;
    auto registry = seeded();
    const auto original = subtree(registry, kOld, kOld);

    // The destination is passed before the source.
    ASSERT_TRUE(commands::regedit::moveRegistryKey(registry, kNew, kOld));

    // Rebasing the new tree onto the old path lets one comparison cover key names, value order,
    // types and bytes.
    EXPECT_EQ(subtree(registry, kNew, kOld), original);
    EXPECT_TRUE(subtree(registry, kOld, kOld).empty());
    const auto lines = log.lines();
    // Must stop the test here, as the lines below index up to 3.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "开始修改注册表配置，原注册表文件夹：SOFTWARE\\Microsoft\\Clipboard, 新注册表文件夹：SOFTWARE\\Microsoft\\Clipboard-Backup");
    EXPECT_EQ(lines[1], "正在修改注册表项: EnableClipboardHistory, [1, 0, 0, 0], REG_DWORD");
    EXPECT_EQ(lines[2], "已修改注册表项：EnableClipboardHistory");
    // The key's default value has an empty name, so nothing stands between the colon and the
    // comma.
    EXPECT_EQ(lines[3], "正在修改注册表项: , [111, 0, 110, 0, 0, 0], REG_SZ");
    EXPECT_THAT(lines, Contains("正在修改注册表项: Blob, [0, 255, 13, 10, 0], REG_BINARY"));
    EXPECT_THAT(lines, Contains("正在修改注册表项: Path, [37, 0, 65, 0, 37, 0, 0, 0], REG_EXPAND_SZ"));
    // Two lines per value of every level, then the end.
    EXPECT_EQ(lines.size(), 1 + 2 * (test::clipboardValues().size() + 2) + 1);
    EXPECT_EQ(lines.back(), "已删除原注册表项");

    // And back again, unchanged.
    ASSERT_TRUE(commands::regedit::moveRegistryKey(registry, kOld, kNew));
    // The second move can only succeed because the first removed the clipboard key: an existing
    // destination is refused.
    EXPECT_EQ(subtree(registry, kOld, kOld), original);
    EXPECT_TRUE(subtree(registry, kNew, kNew).empty());
}

TEST(MoveRegistryKey, AKeyWithoutValuesMovesAsAnEmptyKey)
{
    test::RegeditLog log;
    FakeRegistry registry;
    registry.seed(kOld);
    ASSERT_TRUE(commands::regedit::moveRegistryKey(registry, kNew, kOld));
    // keys() lists a key even when it holds no values, so contains() tells an empty key from a
    // missing one.
    EXPECT_TRUE(registry.keys().contains(kNew));
    EXPECT_FALSE(registry.keys().contains(kOld));
}

// Where the copy stands once a failed move has answered.
enum class Left {
    Unchanged,  // the old key as it was, no new key
    NewPartial, // the old key as it was; the new key could not be removed again
    NewWhole,   // the new key holds the only whole copy
};

struct FailureCase {
    const char *name;
    // Runs on the seeded registry before the move, and sets a fault, withdraws write access or
    // seeds the destination.
    std::function<void(FakeRegistry &)> prepare;
    // Compared with the end of the log only, so a row lists just the lines that show where the
    // move stopped.
    std::vector<std::string> lastLines;
    Left left;
};

class MoveRegistryKeyFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MoveRegistryKeyFailure, AnswersFalseLogsWhyAndKeepsOneWholeCopy)
{
    const auto &c = GetParam();
    test::RegeditLog log;
    auto registry = seeded();
    const auto original = subtree(registry, kOld, kOld);
    c.prepare(registry);
    // Taken after prepare(), so that a backup seeded by the row itself counts as the state to
    // preserve. In the other rows it is empty, and Unchanged then demands that no new key is left
    // behind.
    const auto backupBefore = subtree(registry, kNew, kNew);

    EXPECT_FALSE(commands::regedit::moveRegistryKey(registry, kNew, kOld));

    const auto lines = log.lines();
    // Keeps the iterator arithmetic below from reaching before the first line.
    ASSERT_GE(lines.size(), c.lastLines.size());
    EXPECT_THAT(std::vector<std::string>(lines.end() - c.lastLines.size(), lines.end()), ElementsAreArray(c.lastLines));
    registry.setFault({});
    switch (c.left) {
    case Left::Unchanged:
        EXPECT_EQ(subtree(registry, kOld, kOld), original);
        EXPECT_EQ(subtree(registry, kNew, kNew), backupBefore);
        break;
    case Left::NewPartial:
        EXPECT_EQ(subtree(registry, kOld, kOld), original);
        // Only the presence of the new key is checked, not how much of it had been copied before
        // the failure.
        EXPECT_TRUE(registry.keys().contains(kNew));
        break;
    case Left::NewWhole:
        EXPECT_EQ(subtree(registry, kNew, kOld), original);
        // The old key must really be damaged here; otherwise the row would not have reached the
        // point where the new key is the only whole copy.
        EXPECT_NE(subtree(registry, kOld, kOld), original);
        break;
    }
}

const std::string kNotFound = FakeRegistry::kNotFound;

// The rows follow the move's own order: open, read, create, write, delete. Subkeys are deleted
// before their parent, so a fault on Deeper strikes before anything is lost, while one on the old
// key itself strikes when its subkeys have already gone. Unchanged in that later row therefore
// means that they were written back from what had been read. Likewise, a failed write into the new
// Sub comes after the new key was created, so Unchanged there needs the new key removed again.
INSTANTIATE_TEST_SUITE_P(
    EachStep, MoveRegistryKeyFailure,
    ::testing::Values(
        FailureCase{"OldMissing", [](FakeRegistry &r) { r.setFault(failOn(Op::Open, kOld, kNotFound)); },
                    {"没有找到注册表配置: " + kNotFound}, Left::Unchanged},
        FailureCase{"ReadingOldFails", [](FakeRegistry &r) { r.setFault(failOn(Op::ReadValues, kOldDeeper)); },
                    {"无法枚举注册表项: the disk has gone"}, Left::Unchanged},
        FailureCase{"NoAdministratorRights", [](FakeRegistry &r) { r.setWritable(false); },
                    {"无法创建备份注册表项: Access is denied. (os error 5)"}, Left::Unchanged},
        FailureCase{"CreatingNewFails", [](FakeRegistry &r) { r.setFault(failOn(Op::CreateKey, kNew)); },
                    {"无法创建备份注册表项: the disk has gone"}, Left::Unchanged},
        FailureCase{"NewExistsAlready",
                    [](FakeRegistry &r) { r.seed(kNew, {test::value("Old backup", RegistryType::Sz, {0, 0})}); },
                    {"注册表项已存在"}, Left::Unchanged},
        FailureCase{"AValueWriteFails", [](FakeRegistry &r) { r.setFault(failOn(Op::SetValue, kNewSub)); },
                    {"正在修改注册表项: Level, [2, 0, 0, 0], REG_DWORD", "无法设置注册表项the disk has gone"}, Left::Unchanged},
        FailureCase{"AValueWriteFailsAndNewCannotGo",
                    [](FakeRegistry &r) {
                        // Two faults in one move: the write into the new Sub fails, and then so
                        // does the clean-up that would remove the new key.
                        r.setFault([](Op op, const std::string &at) -> platform::RegistryFailure {
                            if ((op == Op::SetValue && at == kNewSub) || (op == Op::DeleteKey && at == kNew))
                                return "the disk has gone";
                            return std::nullopt;
                        });
                    },
                    {"无法设置注册表项the disk has gone", "无法删除新注册表项: the disk has gone"}, Left::NewPartial},
        FailureCase{"DeletingOldFailsBeforeTakingAnything",
                    [](FakeRegistry &r) { r.setFault(failOn(Op::DeleteKey, kOldDeeper)); },
                    {"已修改注册表项：Path", "无法删除原注册表项: the disk has gone"}, Left::Unchanged},
        FailureCase{"DeletingOldFailsPartWay", [](FakeRegistry &r) { r.setFault(failOn(Op::DeleteKey, kOld)); },
                    {"已修改注册表项：Path", "无法删除原注册表项: the disk has gone"}, Left::Unchanged},
        FailureCase{"DeletingOldFailsPartWayAndTheWriteBackFails",
                    [](FakeRegistry &r) {
                        // The old key loses its subkeys, refuses to go itself, and then Sub cannot
                        // be created again. The two different texts show in the log which step
                        // gave which error. Removing the new key at this point would lose data, so
                        // it has to stay.
                        r.setFault([](Op op, const std::string &at) -> platform::RegistryFailure {
                            if (op == Op::DeleteKey && at == kOld)
                                return "the disk has gone";
                            if (op == Op::CreateKey && at == kOldSub)
                                return "no space left";
                            return std::nullopt;
                        });
                    },
                    {"无法删除原注册表项: the disk has gone", "无法恢复原注册表项: no space left"}, Left::NewWhole}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RegeditCommands, AnswerWhetherEachKeyExistsAndMoveItBothWays)
{
    test::RegeditLog log;
    auto registry = seeded();
    host::CommandTable table;
    commands::regedit::registerRegeditCommands(table, registry);
    const auto ask = [&](const char *command) { return test::runCommand(table, command, nlohmann::json::object()).value; };

    EXPECT_EQ(ask("valid_clipboard_regedit"), true);
    EXPECT_EQ(ask("valid_clipboard_backup_regedit"), false);
    // A key that is found logs only the start of its check; a missing one adds the reason.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"开始检查剪贴板注册表", "开始检查剪贴板备份注册表",
                                                     "没有找到注册表配置: " + kNotFound}));

    // There is no backup yet, so the source of this move is missing.
    EXPECT_EQ(ask("recover_clipboard_regedit"), false);
    EXPECT_EQ(ask("backup_clipboard_regedit"), true);
    EXPECT_EQ(ask("valid_clipboard_regedit"), false);
    EXPECT_EQ(ask("valid_clipboard_backup_regedit"), true);
    // The clipboard key has gone and the backup is in place, so a second backup must be refused
    // and leave the first one alone.
    EXPECT_EQ(ask("backup_clipboard_regedit"), false);
    EXPECT_EQ(ask("recover_clipboard_regedit"), true);
    EXPECT_EQ(ask("valid_clipboard_regedit"), true);

    // The system made its key again while a backup exists: the backup stays.
    ASSERT_EQ(ask("backup_clipboard_regedit"), true);
    // Seeds the key without values, so the full set exists only in the backup.
    registry.seed(kOld);
    EXPECT_EQ(ask("recover_clipboard_regedit"), false);
    EXPECT_EQ(log.lines().back(), "注册表项已存在");
    EXPECT_EQ(registry.keys().at(kNew), test::clipboardValues());
    // RegeditLog puts "NOT INFO" before a line of any other level, so this also holds the failure
    // messages to the info level.
    for (const auto &line : log.lines())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("NOT INFO")));
}

} // namespace
