#include "host/services/fs_service.h"
#include "host/services/child_run.h"
#include "host/services/file_handles.h"
#include "host/services/syscall_filter.h"
#include "host/services/run_command.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

using namespace vellumine;
using nlohmann::json;
using test::runCommand;

namespace {

constexpr int kAppData = 14;
constexpr int kAppLocalData = 15;
constexpr int kResource = 11;

class FsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.data = root / "data";
        folders.localData = root / "local";
        folders.config = root / "config";
        folders.resource = root / "resources";
        folders.log = folders.localData + "/logs";
        folders.home = root / "home";
        for (const auto &folder : {folders.data, folders.localData, folders.resource, folders.home})
            std::filesystem::create_directories(folder);
        host::services::registerFsCommands(table, folders, handles);
        host::registerResourceCommands(table, handles);
    }

    test::Answer call(const std::string &command, const json &args, std::vector<std::uint64_t> scopes = {}) const
    {
        return runCommand(table, "plugin:fs|" + command, args, std::move(scopes));
    }

    json ok(const std::string &command, const json &args, std::vector<std::uint64_t> scopes = {}) const
    {
        const auto answer = call(command, args, std::move(scopes));
        EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.error;
        return answer.value;
    }

    std::string error(const std::string &command, const json &args) const
    {
        const auto answer = call(command, args);
        EXPECT_FALSE(answer.ok) << command << " " << args.dump() << " answered " << answer.value.dump();
        return answer.error;
    }

    // The bytes of an opened file's next LENGTH bytes, through plugin:fs|read.
    std::string readPart(std::uint32_t rid, std::size_t length) const
    {
        const auto answer = ok("read", {{"rid", rid}, {"len", length}});
        return QByteArray::fromBase64(QByteArray::fromStdString(answer.get<std::string>())).toStdString();
    }

    test::Answer close(std::uint32_t rid) const { return runCommand(table, "plugin:resources|close", {{"rid", rid}}); }

    test::TempFolder root;
    host::AppFolders folders;
    host::FileHandles handles;
    host::CommandTable table;
};

} // namespace

TEST_F(FsServiceTest, TextAndBytesRoundTrip)
{
    const auto text = root / "notes/a.txt";
    std::filesystem::create_directories(root / "notes");
    ok("write_text_file", {{"path", text}, {"data", "第一行\nsecond"}});
    EXPECT_EQ(ok("read_text_file", {{"path", text}}), "第一行\nsecond");
    ok("write_text_file", {{"path", text}, {"data", "!"}, {"options", {{"append", true}}}});
    EXPECT_EQ(root.read("notes/a.txt"), "第一行\nsecond!");

    // Every byte value survives, NUL and 0xFF included ("AP8QgA==" is 00 FF 10 80).
    const auto binary = root / "notes/b.bin";
    ok("write_file", {{"path", binary}, {"data", "AP8QgA=="}});
    EXPECT_EQ(root.read("notes/b.bin"), std::string("\x00\xff\x10\x80", 4));
    EXPECT_EQ(ok("read_file", {{"path", binary}}), "AP8QgA==");
    ok("write_file", {{"path", root / "notes/empty"}, {"data", ""}});
    EXPECT_EQ(ok("read_file", {{"path", root / "notes/empty"}}), "");
}

TEST_F(FsServiceTest, BadInputLosesNothing)
{
    const auto file = root.write("keep.txt", "precious");
    EXPECT_EQ(error("write_file", {{"path", file}, {"data", "not base64!"}}),
              "invalid args `data` for command `plugin:fs|write_file`: invalid base64 data");
    EXPECT_EQ(root.read("keep.txt"), "precious");

    EXPECT_EQ(error("write_text_file", {{"path", file}, {"data", 5}}),
              "invalid args `data` for command `plugin:fs|write_text_file`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(root.read("keep.txt"), "precious");

    EXPECT_EQ(error("exists", json::object()),
              "invalid args `path` for command `plugin:fs|exists`: command plugin:fs|exists missing required key path");
    EXPECT_EQ(error("exists", {{"path", file}, {"options", "AppData"}}),
              "invalid args `options` for command `plugin:fs|exists`: invalid type: string \"AppData\", expected a map");
}

namespace {

// Every name in FOLDER, sorted, as a JSON array.
std::string folderAfterWrite(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    json listing = names;
    return listing.dump();
}

// A child that exits with this could not be set up on this machine.
constexpr int kChildNotSetUp = 77;

} // namespace

// A disk that fills up half way through a write: the old file stays whole, the error is answered
// and no temporary file is left beside it.
TEST_F(FsServiceTest, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    const std::filesystem::path folder = root / "small";
    std::filesystem::create_directories(folder);
    const std::string file = folder / "customTheme.json";
    struct Case {
        const char *name;
        std::function<bool()> prepare;
        const char *reason;
    };
    const Case cases[] = {
        // A tmpfs of 64 KiB in a mount namespace of the child's own (needs root).
        {"a full disk",
         [&] {
             return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
         },
         "No space left on device"},
        {"the file size limit",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{64 * 1024, 64 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "File too large"},
    };
    const std::string big(1 << 20, 'x');
    for (const Case &c : cases) {
        for (const char *command : {"write_text_file", "write_file"}) {
            const test::ChildRun outcome = test::runInChild([&] {
                if (!c.prepare())
                    ::_exit(kChildNotSetUp);
                std::ofstream(file) << "{\"id\":\"custom\"}";
                const json data = std::string(command) == "write_file" ? json(QByteArray::fromStdString(big).toBase64().toStdString()) : json(big);
                const auto answer = call(command, {{"path", file}, {"data", data}});
                return json{answer.ok, answer.error, root.read("small/customTheme.json"), folderAfterWrite(folder)}.dump();
            });
            if (outcome.exitCode == kChildNotSetUp) {
                std::cout << "[  SKIPPED ] " << c.name << ": the child cannot be set up here (no root, or no mount namespaces)\n";
                continue;
            }
            const json found = json::parse(outcome.output);
            EXPECT_EQ(found[0], false) << c.name << " " << command;
            EXPECT_EQ(found[1], "failed to write file at path: " + file + " with error: " + c.reason) << c.name << " " << command;
            EXPECT_EQ(found[2], "{\"id\":\"custom\"}") << c.name << " " << command;
            EXPECT_EQ(found[3], "[\"customTheme.json\"]") << c.name << " " << command;
        }
    }
}

// A whole-file write replaces the file a link points to and keeps the link, the file's mode and
// the folder as it was; it never creates a missing folder.
TEST_F(FsServiceTest, AWholeFileWriteKeepsLinksModesAndFolders)
{
    const auto target = root.write("kept/theme.json", "old");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, root / "link.json");
    ok("write_text_file", {{"path", root / "link.json"}, {"data", "new"}});
    EXPECT_TRUE(std::filesystem::is_symlink(root / "link.json"));
    EXPECT_EQ(root.read("kept/theme.json"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folderAfterWrite(root / "kept"), "[\"theme.json\"]");

    const auto missing = root / "no/such/folder/a.txt";
    EXPECT_EQ(error("write_text_file", {{"path", missing}, {"data", "x"}}),
              "failed to open file at path: " + missing + " with error: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(root / "no"));
}

namespace {

// The writer of the cases below that must not be root: a child that runs as `nobody`.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// The other user who owns the shared file: `daemon`, and its group, which nobody is not in.
constexpr uid_t kOtherUser = 1;
constexpr gid_t kOtherGroup = 1;

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0;
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
    bool operator==(const Owner &) const = default;
};

Owner ownerOf(const std::string &path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return {info.st_uid, info.st_gid, info.st_mode & 07777, info.st_nlink};
}

// The tests of other users' files: the test's folder and its home open to them.
class FsServiceAsUsers : public FsServiceTest {
protected:
    void SetUp() override
    {
        FsServiceTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to make the files of other users";
        ::chmod(root.path().c_str(), 0755);
        ::chmod(home.c_str(), 0755);
    }

    // "new" written to PATH, by nobody when AS_NOBODY, else by root: [ok, error] as JSON.
    std::string writeNew(const std::string &path, bool asNobody, bool append = false) const
    {
        const test::ChildRun answer = test::runInChild([&] {
            if (asNobody && !becomeNobody())
                ::_exit(kChildNotSetUp);
            const json options = {{"append", append}};
            const auto written = call("write_text_file", {{"path", path}, {"data", "new"}, {"options", options}});
            return json{written.ok, written.error}.dump();
        });
        EXPECT_NE(answer.exitCode, kChildNotSetUp) << "the child could not become nobody";
        return answer.output;
    }

    const std::filesystem::path home = root / "home";
};

} // namespace

// A user's file (outside the program's folders) is written in place where the rename would change
// it: it stays its owner's and its group's, keeps its mode and its other names, can be written
// where its folder is closed to the writer, and a link to nowhere gets its target made.
TEST_F(FsServiceAsUsers, AUsersFileKeepsWhatTheRenameWouldChange)
{
    struct Case {
        const char *name;
        bool asNobody;
        std::string file;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    const std::string shared = home / "shared/notes.txt";
    const std::string closed = home / "closed/notes.txt";
    const std::string linked = home / "linked.txt";
    const std::string grouped = home / "grouped/notes.txt";
    const std::string dangling = home / "dangling.txt";
    const Case cases[] = {
        {"another user's file in a group-writable folder", true, shared,
         [&] {
             root.write("home/shared/notes.txt", "old");
             ::chown((home / "shared").c_str(), kOtherUser, kNogroup);
             ::chmod((home / "shared").c_str(), 0775);
             ::chown(shared.c_str(), kOtherUser, kNogroup);
             ::chmod(shared.c_str(), 0664);
         },
         [&] {
             EXPECT_EQ(ownerOf(shared), (Owner{kOtherUser, kNogroup, 0664, 1}));
             EXPECT_EQ(folderAfterWrite(home / "shared"), "[\"notes.txt\"]");
         }},
        {"a writable file in a folder the writer cannot write into", true, closed,
         [&] {
             root.write("home/closed/notes.txt", "old");
             ::chown(closed.c_str(), kNobody, kNogroup);
             ::chmod(closed.c_str(), 0640);
             ::chmod((home / "closed").c_str(), 0555);
         },
         [&] { EXPECT_EQ(ownerOf(closed), (Owner{kNobody, kNogroup, 0640, 1})); }},
        {"a file with a second name", false, linked,
         [&] {
             root.write("home/linked.txt", "old");
             std::filesystem::create_hard_link(linked, home / "second-name.txt");
         },
         [&] {
             EXPECT_EQ(root.read("home/second-name.txt"), "new");
             EXPECT_EQ(ownerOf(linked).links, 2u);
         }},
        {"a file in a group the writer is not in, which a new file cannot be given", true, grouped,
         [&] {
             root.write("home/grouped/notes.txt", "old");
             ::chown((home / "grouped").c_str(), kNobody, kNogroup);
             ::chown(grouped.c_str(), kNobody, kOtherGroup);
             ::chmod(grouped.c_str(), 0640);
         },
         [&] { EXPECT_EQ(ownerOf(grouped), (Owner{kNobody, kOtherGroup, 0640, 1})); }},
        {"a link to nowhere", false, dangling,
         [&] { std::filesystem::create_symlink(home / "made-by-the-write.txt", dangling); },
         [&] {
             EXPECT_TRUE(std::filesystem::is_symlink(dangling));
             EXPECT_EQ(root.read("home/made-by-the-write.txt"), "new");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_EQ(writeNew(c.file, c.asNobody), "[true,\"\"]");
        EXPECT_EQ(root.read(std::filesystem::path(c.file).lexically_relative(root.path()).string()), "new");
        c.check();
    }
}

namespace {

ino_t inodeOf(const std::string &path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_ino;
}

// Every extended attribute of PATH with its value.
std::map<std::string, std::string> attributesOf(const std::string &path)
{
    std::map<std::string, std::string> found;
    char names[4096];
    const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length;) {
        const std::string name(names + at);
        at += ssize_t(name.size()) + 1;
        char value[4096];
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        found[name] = std::string(value, std::size_t(std::max<ssize_t>(size, 0)));
    }
    return found;
}

// An access ACL as the system stores it: user::rw-, user:daemon:r--, group::r--, mask::r--, other::---.
std::string accessAclGrantingDaemonRead()
{
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 6, kNoId}, {0x02, 4, kOtherUser}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
    std::string bytes;
    const std::uint32_t version = 2;
    bytes.append(reinterpret_cast<const char *>(&version), sizeof version);
    for (const Entry &entry : entries) {
        bytes.append(reinterpret_cast<const char *>(&entry.tag), 2);
        bytes.append(reinterpret_cast<const char *>(&entry.perm), 2);
        bytes.append(reinterpret_cast<const char *>(&entry.id), 4);
    }
    return bytes;
}

} // namespace

// A user's file with extended attributes (as every file has one under SELinux) or an ACL is still
// replaced by a rename, so a kill never leaves it half written: the new file gets its owner, group,
// mode and every attribute, and the folder holds nothing else after the write.
TEST_F(FsServiceAsUsers, AUsersFileWithAttributesIsReplacedByARenameThatKeepsThem)
{
    struct Case {
        const char *name;
        bool asNobody;
        std::string file;
        std::function<void()> prepare;
    };
    const std::string others = home / "theirs/notes.txt";
    const std::string own = home / "mine/notes.txt";
    const std::string acl = accessAclGrantingDaemonRead();
    const Case cases[] = {
        {"another user's file with an attribute and an ACL, written by root", false, others,
         [&] {
             root.write("home/theirs/notes.txt", "old");
             ::chown(others.c_str(), kOtherUser, kNogroup);
             ::chmod(others.c_str(), 0640);
             ::setxattr(others.c_str(), "user.origin", "scanner", 7, 0);
             ::setxattr(others.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0);
         }},
        {"the writer's own file with an attribute", true, own,
         [&] {
             root.write("home/mine/notes.txt", "old");
             ::chown((home / "mine").c_str(), kNobody, kNogroup);
             ::chown(own.c_str(), kNobody, kNogroup);
             ::chmod(own.c_str(), 0604);
             ::setxattr(own.c_str(), "user.origin", "scanner", 7, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const auto attributes = attributesOf(c.file);
        if (!attributes.contains("user.origin")) {
            std::cout << "[  SKIPPED ] " << c.name << ": this file system keeps no extended attributes\n";
            continue;
        }
        const Owner owner = ownerOf(c.file);
        const ino_t before = inodeOf(c.file);
        EXPECT_EQ(writeNew(c.file, c.asNobody), "[true,\"\"]");
        EXPECT_EQ(root.read(std::filesystem::path(c.file).lexically_relative(root.path()).string()), "new");
        EXPECT_NE(inodeOf(c.file), before) << "written in place";
        EXPECT_EQ(ownerOf(c.file), owner);
        EXPECT_EQ(attributesOf(c.file), attributes);
        EXPECT_EQ(folderAfterWrite(std::filesystem::path(c.file).parent_path()), "[\"notes.txt\"]");
    }
}

// A user's file its writer may not write is refused, whichever way the write would have gone, and
// stays as it was: a rename could replace it where its folder lets the writer make files, and an
// attribute or an ACL would make the rename the way. Root may write every file the system lets it
// write, and writes a read-only one as it stands: mode and owner stay.
TEST_F(FsServiceAsUsers, AFileItsWriterMayNotWriteIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char *name;
        bool asNobody;
        uid_t owner;
        mode_t mode;
        const char *attribute;
    };
    const Case cases[] = {
        {"the writer's own read-only file", true, kNobody, 0444, nullptr},
        {"the writer's own read-only file with an attribute", true, kNobody, 0444, "user.origin"},
        {"the writer's own file it may only read, with an ACL", true, kNobody, 0640, "system.posix_acl_access"},
        {"another user's file the writer may read", true, kOtherUser, 0644, "user.origin"},
        {"a read-only file, written by root", false, kOtherUser, 0444, "user.origin"},
    };
    const std::string acl = accessAclGrantingDaemonRead();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        const std::string notes = root.write("home/notes.txt", "old");
        ::chown(home.c_str(), kNobody, kNogroup);
        ::chown(notes.c_str(), c.owner, kNogroup);
        ::chmod(notes.c_str(), c.mode);
        if (c.attribute && std::string_view(c.attribute) == "system.posix_acl_access") {
            // user::r--, user:daemon:r--, group::r--, mask::r--, other::---: the owner may only read.
            std::string readOnly = acl;
            readOnly[4 + 2] = 4;
            if (::setxattr(notes.c_str(), c.attribute, readOnly.data(), readOnly.size(), 0) != 0) {
                std::cout << "[  SKIPPED ] " << c.name << ": this file system keeps no ACLs\n";
                continue;
            }
        } else if (c.attribute && ::setxattr(notes.c_str(), c.attribute, "scanner", 7, 0) != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": this file system keeps no extended attributes\n";
            continue;
        }
        const Owner owner = ownerOf(notes);
        const ino_t inode = inodeOf(notes);
        const auto attributes = attributesOf(notes);
        const std::string answer = writeNew(notes, c.asNobody);
        if (!c.asNobody) {
            EXPECT_EQ(answer, "[true,\"\"]");
            EXPECT_EQ(root.read("home/notes.txt"), "new");
        } else {
            EXPECT_EQ(answer, json({false, "failed to open file at path: " + notes + " with error: Permission denied"}).dump());
            EXPECT_EQ(root.read("home/notes.txt"), "old");
            EXPECT_EQ(inodeOf(notes), inode);
        }
        EXPECT_EQ(ownerOf(notes), owner);
        EXPECT_EQ(attributesOf(notes), attributes);
        EXPECT_EQ(folderAfterWrite(home), "[\"notes.txt\"]");
    }
}

// In a folder every user may write into (mode 1777), another user's link is not followed and
// another user's file is not written, as the system's own protections would have it, and a link to
// nowhere makes no file; each write says why and changes nothing. What the writer has there itself
// is written as anywhere else.
TEST_F(FsServiceAsUsers, InASharedFolderNoLinkOrFileOfAnotherUserIsWritten)
{
    const std::filesystem::path shared = root / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string thesis = home / "thesis.txt";
    const auto makeLink = [](const std::filesystem::path &to, const std::string &link, uid_t owner) {
        std::filesystem::create_symlink(to, link);
        ::lchown(link.c_str(), owner, kNogroup);
    };
    const auto own = [](const std::string &path, uid_t owner, mode_t mode) {
        ::chown(path.c_str(), owner, kNogroup);
        ::chmod(path.c_str(), mode);
    };
    const std::string linked = shared / "report.txt";
    const std::string planted = shared / "planted.txt";
    const std::string dangling = shared / "dangling.txt";
    const std::string theirs = shared / "theirs.txt";
    const std::string mine = shared / "mine.txt";
    const std::string myLink = shared / "my-link.txt";
    const std::string fresh = shared / "fresh.txt";
    struct Case {
        const char *name;
        std::string path;
        bool append;
        // Empty: the write goes through, and WRITTEN (below the test's folder) holds the new text.
        std::string reason;
        const char *written = "";
    };
    const std::string sharedName = shared.string();
    const Case cases[] = {
        {"another user's link to the writer's file", linked, false,
         "it is a link that another user (uid 1) made in the shared folder " + sharedName + ", and such links are not followed"},
        {"the same link, appended to", linked, true,
         "it is a link that another user (uid 1) made in the shared folder " + sharedName + ", and such links are not followed"},
        {"another user's link to nowhere", planted, false,
         "it is a link that another user (uid 1) made in the shared folder " + sharedName + ", and such links are not followed"},
        {"the writer's own link to nowhere", dangling, false,
         "it is a link in the shared folder " + sharedName + " to " + (home / "made-by-the-write.txt").string() +
             ", which does not exist, and no file is made through such a link"},
        {"another user's file that anyone may write", theirs, false,
         "it belongs to another user (uid 1) in the shared folder " + sharedName + ", and such files are not written"},
        {"the same file, appended to", theirs, true,
         "it belongs to another user (uid 1) in the shared folder " + sharedName + ", and such files are not written"},
        {"the writer's own file", mine, false, "", "shared/mine.txt"},
        {"the writer's own link to its own file", myLink, false, "", "home/thesis.txt"},
        {"a new file", fresh, false, "", "shared/fresh.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        for (const auto &entry : std::filesystem::directory_iterator(shared))
            std::filesystem::remove(entry.path());
        std::filesystem::create_directory(home);
        ::chown(home.c_str(), kNobody, kNogroup);
        root.write("home/thesis.txt", "my thesis");
        own(thesis, kNobody, 0644);
        makeLink(thesis, linked, kOtherUser);
        makeLink(home / ".bash_logout", planted, kOtherUser);
        makeLink(home / "made-by-the-write.txt", dangling, kNobody);
        root.write("shared/theirs.txt", "their notes");
        own(theirs, kOtherUser, 0666);
        root.write("shared/mine.txt", "my notes");
        own(mine, kNobody, 0644);
        makeLink(thesis, myLink, kNobody);

        const std::string answer = writeNew(c.path, true, c.append);
        if (c.reason.empty()) {
            EXPECT_EQ(answer, "[true,\"\"]");
            EXPECT_EQ(root.read(c.written), "new");
            continue;
        }
        EXPECT_EQ(answer, json({false, "failed to open file at path: " + c.path + " with error: " + c.reason}).dump());
        EXPECT_EQ(root.read("home/thesis.txt"), "my thesis");
        EXPECT_EQ(root.read("shared/theirs.txt"), "their notes");
        EXPECT_EQ(folderAfterWrite(home), "[\"thesis.txt\"]");
        EXPECT_EQ(folderAfterWrite(shared), "[\"dangling.txt\",\"mine.txt\",\"my-link.txt\",\"planted.txt\",\"report.txt\",\"theirs.txt\"]");
        EXPECT_TRUE(std::filesystem::is_symlink(linked));
        EXPECT_EQ(ownerOf(theirs), (Owner{kOtherUser, kNogroup, 0666, 1}));
    }
}

// A write that was killed leaves its temporary file beside the user's file; the next write of that
// file removes it, and only it: no file of the user's own that looks like one, and no temporary
// file that a writer still running, or holding it locked, is writing.
TEST_F(FsServiceTest, TemporaryFilesThatAKilledWriteLeftGoAtTheNextWrite)
{
    const auto notes = root.write("home/notes.txt", "old");
    const std::string ended = std::to_string(test::endedProcessId());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> leftovers = {".notes.txt.vellumine-" + ended + "-Ab12Cd",
                                                ".notes.txt.vellumine-" + self + "-zzzzzz"};
    for (const auto &name : leftovers)
        root.write("home/" + name, "half a no");
    const std::string locked = ".notes.txt.vellumine-" + ended + "-Locked";
    const std::vector<std::string> others = {
        ".notes.txt.tmp-backup", ".notes.txt.tmp-Ab12Cd", ".notes.txt.vellumine-1-Ab12Cd", locked,
        ".notes.txt.vellumine-" + ended + "-short", ".notes.txt.vellumine--Ab12Cd", ".notes.txt.vellumine-" + ended + "-Ab12Cd.kept",
        ".other.txt.vellumine-" + ended + "-Ab12Cd", "notes.txt.vellumine-" + ended + "-Ab12Cd"};
    for (const auto &name : others)
        root.write("home/" + name, "someone else's");
    // Another writer's open temporary file, as one in another pid namespace holds it.
    const int held = ::open((root / "home/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ok("write_text_file", {{"path", notes}, {"data", "new"}});
    ::close(held);
    EXPECT_EQ(root.read("home/notes.txt"), "new");
    std::vector<std::string> expected = others;
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderAfterWrite(root / "home"), json(expected).dump());
}

// Two processes writing one file, as an old instance still saving while its relaunch starts: none
// takes the other's temporary file for a leftover, so every write of both goes through.
TEST_F(FsServiceTest, TwoProcessesWritingOneFileNeverFailEachOthersWrites)
{
    const auto notes = root.write("home/notes.txt", "old");
    const auto runs = test::runInChildren(2, [&](int writer) {
        int failures = 0;
        std::string first;
        for (int round = 0; round < 1500; ++round) {
            const auto answer = call("write_text_file", {{"path", notes}, {"data", "writer " + std::to_string(writer)}});
            if (!answer.ok && failures++ == 0)
                first = answer.error;
        }
        return std::to_string(failures) + " failed " + first;
    });
    for (const auto &run : runs) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "0 failed ");
    }
    EXPECT_TRUE(root.read("home/notes.txt").starts_with("writer "));
    EXPECT_EQ(folderAfterWrite(root / "home"), "[\"notes.txt\"]");
}

// Writes of one file at the same time each keep their own temporary file until they rename it.
TEST_F(FsServiceTest, WritesOfOneFileAtOnceLeaveEachOthersTemporaryFiles)
{
    const auto notes = root.write("home/notes.txt", "old");
    std::vector<std::string> failures;
    std::mutex failuresMutex;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 6; ++writer)
        writers.emplace_back([&, writer] {
            for (int round = 0; round < 40; ++round) {
                const auto answer = call("write_text_file", {{"path", notes}, {"data", "writer " + std::to_string(writer)}});
                if (!answer.ok) {
                    const std::lock_guard lock(failuresMutex);
                    failures.push_back(answer.error);
                }
            }
        });
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_TRUE(root.read("home/notes.txt").starts_with("writer "));
    EXPECT_EQ(folderAfterWrite(root / "home"), "[\"notes.txt\"]");
}

// The program's own files are replaced whole, unless they have other names: a data file kept as a
// hard link in a dotfiles folder stays one file, and both names show the new contents.
TEST_F(FsServiceTest, TheProgramsOwnFilesAreReplacedWholeUnlessTheyHaveOtherNames)
{
    const auto theme = root.write("data/customTheme.json", "old");
    const auto lone = root.write("data/plugins.json", "old");
    std::filesystem::create_hard_link(theme, root / "home/theme-backup.json");
    const ino_t linked = inodeOf(theme);
    const ino_t alone = inodeOf(lone);
    for (const auto &path : {theme, lone})
        ok("write_text_file", {{"path", path}, {"data", "new"}});
    EXPECT_EQ(root.read("data/customTheme.json"), "new");
    EXPECT_EQ(root.read("home/theme-backup.json"), "new");
    EXPECT_EQ(inodeOf(theme), linked);
    EXPECT_EQ(ownerOf(theme).links, 2u);
    EXPECT_EQ(root.read("data/plugins.json"), "new");
    EXPECT_NE(inodeOf(lone), alone) << "written in place";
}

// customTheme.json kept as a hard link, its save killed between the write and the truncate: the next
// read finds the new content whole, through both names, and the copy kept aside for it is gone.
TEST_F(FsServiceTest, AHardLinkedFileOfTheProgramKilledWhileWrittenReadsWholeAtTheNextRead)
{
    const auto theme = root.write("data/customTheme.json", R"({"id": "custom", "colors": {"text": "#000000"}, "note": "longer than the new one"})");
    std::filesystem::create_hard_link(theme, root / "home/theme-backup.json");
    const std::string shorter = R"({"id":"custom","colors":{"text":"#ffffff"}})";
    const auto run = test::runInChild([&] {
        test::killAtFirstCallOf({SYS_ftruncate});
        return call("write_text_file", {{"path", theme}, {"data", shorter}}).error;
    });
    ASSERT_EQ(run.exitCode, -1) << run.output;
    EXPECT_EQ(ok("read_text_file", {{"path", theme}}), shorter);
    EXPECT_EQ(root.read("home/theme-backup.json"), shorter);
    EXPECT_EQ(ownerOf(theme).links, 2u);
    EXPECT_EQ(folderAfterWrite(root / "data"), "[\"customTheme.json\"]");
}

// A rewrite copy is the writer's only beside the program's own files: one beside a user's file (from
// an archive, a synced folder) is left alone by a read, which never writes the user's file; one
// beside the program's own file, reached by its name or by a link, is finished by the read.
TEST_F(FsServiceTest, AReadFinishesARewriteOnlyOfTheProgramsOwnFiles)
{
    struct Case {
        const char *read;    // the path read
        const char *file;    // the file it leads to, with the copy beside it
        const char *copy;
        bool finished;
    };
    std::filesystem::create_symlink(root / "data/linked.json", root / "home/linked.json");
    const Case cases[] = {
        {"home/notes.txt", "home/notes.txt", "home/.notes.txt.vellumine-rewrite", false},
        {"data/customTheme.json", "data/customTheme.json", "data/.customTheme.json.vellumine-rewrite", true},
        {"home/linked.json", "data/linked.json", "data/.linked.json.vellumine-rewrite", true},
    };
    for (const Case &c : cases) {
        root.write(c.file, "the file");
        root.write(c.copy, "the copy");
        for (const char *command : {"read_text_file", "read_file"}) {
            const json read = ok(command, {{"path", root / c.read}});
            const std::string bytes = std::string(command) == "read_file"
                                          ? QByteArray::fromBase64(QByteArray::fromStdString(read.get<std::string>())).toStdString()
                                          : read.get<std::string>();
            EXPECT_EQ(bytes, c.finished ? "the copy" : "the file") << c.read << " " << command;
            EXPECT_EQ(root.read(c.file), c.finished ? "the copy" : "the file") << c.read << " " << command;
            EXPECT_EQ(std::filesystem::exists(root / c.copy), !c.finished) << c.read << " " << command;
        }
    }
}

// A save of a hard-linked file of the program's own that fails before any byte of it changes is
// answered as failed, and stays failed: nothing it kept aside is written in by a later read.
TEST_F(FsServiceTest, AnInPlaceSaveThatFailedBeforeWritingIsNeverAppliedLater)
{
    struct Case {
        const char *name;
        std::function<bool()> prepare; // in the child, before the save; false where it cannot be
        std::string answer;
    };
    const auto theme = root.write("data/customTheme.json", "old");
    std::filesystem::create_hard_link(theme, root / "home/theme-backup.json");
    const Case cases[] = {
        // Root opens a read-only file all the same.
        {"a read-only file",
         [&] { return ::geteuid() != 0 && ::chmod(theme.c_str(), 0444) == 0; },
         "failed to open file at path: " + theme + " with error: Permission denied"},
        // Space for the new bytes is claimed before the old ones are touched.
        {"no space for the new bytes",
         [] {
             test::answerSyscalls({{SYS_fallocate, SECCOMP_RET_ERRNO | ENOSPC}});
             return true;
         },
         "failed to write file at path: " + theme + " with error: No space left on device"},
    };
    for (const Case &c : cases) {
        const auto run = test::runInChild([&] {
            if (!c.prepare())
                ::_exit(kChildNotSetUp);
            return call("write_text_file", {{"path", theme}, {"data", "new"}}).error;
        });
        ::chmod(theme.c_str(), 0644);
        if (run.exitCode == kChildNotSetUp) {
            // Told without gtest's skip mark, which would have ctest take the other cases for skipped too.
            std::cout << "not tried: " << c.name << ": root may write a read-only file\n";
            continue;
        }
        EXPECT_EQ(run.output, c.answer) << c.name;
        EXPECT_EQ(ok("read_text_file", {{"path", theme}}), "old") << c.name;
        EXPECT_EQ(root.read("home/theme-backup.json"), "old") << c.name;
        EXPECT_EQ(folderAfterWrite(root / "data"), "[\"customTheme.json\"]") << c.name;
    }
}

// A write in place that the system answers with nothing written fails, instead of trying for ever.
TEST_F(FsServiceTest, AnInPlaceWriteThatWritesNothingFails)
{
    const auto theme = root.write("data/customTheme.json", "old");
    std::filesystem::create_hard_link(theme, root / "home/theme-backup.json");
    const auto run = test::runInChild([&] {
        // Only catches a hang: the write is answered at once or never.
        ::alarm(120);
        test::answerSyscalls({{SYS_pwrite64, SECCOMP_RET_ERRNO | 0}});
        return call("write_text_file", {{"path", theme}, {"data", "new"}}).error;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "failed to write file at path: " + theme + " with error: Input/output error");
}

// A pipe where a user's file should be is written in place, never replaced; without a reader the
// write fails at once instead of holding the task.
TEST_F(FsServiceTest, APipeInPlaceOfAUsersFileIsNeitherReplacedNorWaitedOn)
{
    const auto pipe = root / "home/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(error("write_text_file", {{"path", pipe}, {"data", "x"}}),
              "failed to open file at path: " + pipe + " with error: No such device or address");
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(folderAfterWrite(root / "home"), "[\"pipe\"]");
}

// Writing or appending to a pipe never waits: without a reader it fails at once, and one whose
// reader does not read fails once the pipe is full instead of holding the task for good.
TEST_F(FsServiceTest, WritesToAPipeFailInsteadOfWaiting)
{
    const auto pipe = root / "home/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string full(std::size_t(1) << 20, 'p');
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "write");
        const json options = {{"append", append}};
        EXPECT_EQ(error("write_text_file", {{"path", pipe}, {"data", "x"}, {"options", options}}),
                  "failed to open file at path: " + pipe + " with error: No such device or address");
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(error("write_text_file", {{"path", pipe}, {"data", full}, {"options", options}}),
                  "failed to write file at path: " + pipe + " with error: Resource temporarily unavailable");
        ::close(reader);
    }
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
}

// A pipe where a file should be would hold the reading task, and with it the page, forever.
TEST_F(FsServiceTest, ReadingANamedPipeFailsAtOnce)
{
    const auto pipe = root / "settings.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const char *command : {"read_file", "read_text_file"})
        EXPECT_EQ(error(command, {{"path", pipe}}),
                  "failed to read file at path: " + pipe + " with error: it is a named pipe or a device, not a regular file");
}

// One U+FFFD for each maximal invalid subsequence; a byte-order mark at the start is no text.
TEST_F(FsServiceTest, ReadsTextWithBadBytesReplaced)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"caf\xe9!", "caf\uFFFD!"},
        {"\xe4\xb8Z ends \xf0\x9f\x98", "\uFFFDZ ends \uFFFD"},
        {"\xef\xbb\xbf{}", "{}"},
        {"a \xef\xbb\xbf inside", "a \xef\xbb\xbf inside"},
    };
    for (const auto &c : cases) {
        root.write("text.txt", c.bytes);
        EXPECT_EQ(ok("read_text_file", {{"path", root / "text.txt"}}), c.text) << c.bytes;
    }
}

TEST_F(FsServiceTest, BaseDirectoriesNameFoldersOfTheProgram)
{
    // In `options` or beside the path.
    ok("write_text_file", {{"path", "settings.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppData}}}});
    EXPECT_EQ(root.read("data/settings.json"), "{}");
    EXPECT_EQ(ok("exists", {{"path", "settings.json"}, {"options", {{"baseDir", kAppData}}}}), true);
    EXPECT_EQ(ok("exists", {{"path", "settings.json"}, {"baseDir", kAppData}}), true);
    EXPECT_EQ(ok("exists", {{"path", "settings.json"}, {"options", {{"baseDir", kAppLocalData}}}}), false);
    EXPECT_EQ(ok("exists", {{"path", "settings.json"}, {"options", {{"baseDir", nullptr}}}}), false);

    root.write("resources/locales/enUS.json", "{\"id\":\"enUS\"}");
    EXPECT_EQ(ok("read_text_file", {{"path", "locales/enUS.json"}, {"options", {{"baseDir", kResource}}}}),
              "{\"id\":\"enUS\"}");

    ok("mkdir", {{"path", "images"}, {"options", {{"baseDir", kAppLocalData}}}});
    EXPECT_TRUE(std::filesystem::is_directory(root / "local/images"));

    ok("copy_file", {{"fromPath", "settings.json"},
                     {"toPath", "settings.bak"},
                     {"options", {{"fromPathBaseDir", kAppData}, {"toPathBaseDir", kAppLocalData}}}});
    EXPECT_EQ(root.read("local/settings.bak"), "{}");

    ok("rename", {{"oldPath", "settings.bak"},
                  {"newPath", root / "home/settings.bak"},
                  {"options", {{"oldPathBaseDir", kAppLocalData}}}});
    EXPECT_TRUE(std::filesystem::exists(root / "home/settings.bak"));
    EXPECT_FALSE(std::filesystem::exists(root / "local/settings.bak"));

    EXPECT_EQ(error("exists", {{"path", "a"}, {"options", {{"baseDir", 99}}}}), "unsupported base directory: 99");
}

// Every command goes beside the page's lane, by the paths it names below their base folders, so
// that the work for one file keeps its order however a page names it; only looks are shared, and
// what changes a path keeps its order with the work in and above it.
TEST_F(FsServiceTest, EveryCommandGoesByThePathsItNamesBelowTheirBaseFolders)
{
    const std::string data = root / "data";
    using enum host::PathEffect;
    const struct {
        const char *command;
        json args;
        std::vector<std::string> paths;
        bool shared;
        host::PathEffect effect;
    } cases[] = {
        {"exists", {{"path", root / "a.txt"}}, {root / "a.txt"}, true, Looks},
        {"read_text_file", {{"path", "customTheme.json"}, {"options", {{"baseDir", kAppData}}}}, {data + "/customTheme.json"}, true, Looks},
        {"stat", {{"path", "customTheme.json"}, {"baseDir", kAppData}}, {data + "/customTheme.json"}, true, Looks},
        {"write_text_file", {{"path", "customTheme.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppData}}}}, {data + "/customTheme.json"}, false, Changes},
        {"remove", {{"path", root / "Vellumine_1.jpg"}}, {root / "Vellumine_1.jpg"}, false, Changes},
        {"mkdir", {{"path", root / "images"}, {"options", {{"recursive", true}}}}, {root / "images"}, false, Changes},
        {"copy_file", {{"fromPath", "a.json"}, {"toPath", root / "b.json"}, {"options", {{"fromPathBaseDir", kAppData}}}},
         {data + "/a.json", root / "b.json"}, false, Changes},
        {"rename", {{"oldPath", "a.json"}, {"newPath", "b.json"}, {"options", {{"oldPathBaseDir", kAppData}, {"newPathBaseDir", kAppData}}}},
         {data + "/a.json", data + "/b.json"}, false, Changes},
        {"open", {{"path", "a.json"}, {"options", {{"baseDir", kAppData}}}}, {data + "/a.json"}, false, Looks},
    };
    for (const auto &c : cases) {
        const host::Command *command = table.find(std::string("plugin:fs|") + c.command);
        ASSERT_TRUE(command) << c.command;
        EXPECT_EQ(command->lane, host::CommandLane::Paths) << c.command;
        EXPECT_EQ(command->paths.shared, c.shared) << c.command;
        EXPECT_EQ(command->paths.effect, c.effect) << c.command;
        ASSERT_TRUE(command->paths.pathsOf) << c.command;
        EXPECT_EQ(command->paths.pathsOf(c.args, {}), c.paths) << c.command;
    }
}

TEST_F(FsServiceTest, ExistsFollowsLinks)
{
    root.write("there.txt", "x");
    std::filesystem::create_symlink(root / "there.txt", root / "link");
    std::filesystem::create_symlink(root / "gone.txt", root / "dangling");
    EXPECT_EQ(ok("exists", {{"path", root / "there.txt"}}), true);
    EXPECT_EQ(ok("exists", {{"path", root / "link"}}), true);
    EXPECT_EQ(ok("exists", {{"path", root / "dangling"}}), false);
    EXPECT_EQ(ok("exists", {{"path", root / "there.txt/below"}}), false);
}

TEST_F(FsServiceTest, ReadDirListsOneLevelWithoutFollowingLinks)
{
    root.write("list/b.txt", "12345");
    root.write("list/sub/deeper.txt", "x");
    std::filesystem::create_directory_symlink(root / "list/sub", root / "list/a-link");
    const json expected = json::array({
        {{"name", "a-link"}, {"isFile", false}, {"isDirectory", false}, {"isSymlink", true}},
        {{"name", "b.txt"}, {"isFile", true}, {"isDirectory", false}, {"isSymlink", false}},
        {{"name", "sub"}, {"isFile", false}, {"isDirectory", true}, {"isSymlink", false}},
    });
    EXPECT_EQ(ok("read_dir", {{"path", root / "list"}}, {3}), expected);
    EXPECT_NE(error("read_dir", {{"path", root / "list/b.txt"}}).find("Not a directory"), std::string::npos);
}

TEST_F(FsServiceTest, StatFollowsLinksAndLstatDoesNot)
{
    const auto file = root.write("photo.png", std::string(1234, 'p'));
    const timespec times[2] = {{1700000000, 250000000}, {1700000100, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::filesystem::create_symlink(file, root / "photo-link");

    const auto target = ok("stat", {{"path", root / "photo-link"}});
    EXPECT_EQ(target["isFile"], true);
    EXPECT_EQ(target["isDirectory"], false);
    EXPECT_EQ(target["isSymlink"], false);
    EXPECT_EQ(target["size"], 1234);
    EXPECT_EQ(target["mtime"], 1700000100987);
    EXPECT_EQ(target["atime"], 1700000000250);
    EXPECT_EQ(target["readonly"], false);

    const auto link = ok("lstat", {{"path", root / "photo-link"}});
    EXPECT_EQ(link["isSymlink"], true);
    EXPECT_EQ(link["isFile"], false);

    EXPECT_EQ(ok("stat", {{"path", root.path()}})["isDirectory"], true);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(ok("stat", {{"path", file}})["readonly"], true);

    EXPECT_EQ(error("stat", {{"path", root / "missing"}}),
              "failed to get information about path: " + (root / "missing") + " with error: No such file or directory");
}

TEST_F(FsServiceTest, MkdirOnlyCreatesParentsWhenRecursive)
{
    const auto nested = root / "a/b/c";
    EXPECT_NE(error("mkdir", {{"path", nested}}).find("No such file or directory"), std::string::npos);
    ok("mkdir", {{"path", nested}, {"options", {{"recursive", true}}}});
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    ok("mkdir", {{"path", nested}, {"options", {{"recursive", true}}}});
    EXPECT_EQ(error("mkdir", {{"path", nested}}),
              "failed to create directory at path: " + nested + " with error: File exists");
    const auto file = root.write("plain", "x");
    EXPECT_FALSE(call("mkdir", {{"path", file}, {"options", {{"recursive", true}}}}).ok);
}

TEST_F(FsServiceTest, RemoveDeletesOnlyWhatItIsAskedTo)
{
    const auto file = root.write("images/a.png", "x");
    root.write("images/b.png", "y");
    root.write("kept/inside.txt", "z");
    std::filesystem::create_directory_symlink(root / "kept", root / "images/link-to-kept");

    ok("remove", {{"path", file}});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(error("remove", {{"path", file}}), "failed to remove at path: " + file + " with error: No such file or directory");

    // A folder with files in it goes only when the removal is recursive; a link inside is removed, not followed.
    EXPECT_NE(error("remove", {{"path", root / "images"}}).find("Directory not empty"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root / "images/b.png"));
    EXPECT_TRUE(call("remove", {{"path", root / "images"}, {"options", {{"recursive", true}}}}, {5}).ok);
    EXPECT_FALSE(std::filesystem::exists(root / "images"));
    EXPECT_EQ(root.read("kept/inside.txt"), "z");
}

TEST_F(FsServiceTest, CopyFileLeavesTheSourceOnFailure)
{
    const auto source = root.write("from/a.png", "image");
    ok("copy_file", {{"fromPath", source}, {"toPath", root / "a-copy.png"}});
    EXPECT_EQ(root.read("a-copy.png"), "image");
    // An existing target is replaced.
    root.write("old.png", "old");
    ok("copy_file", {{"fromPath", source}, {"toPath", root / "old.png"}});
    EXPECT_EQ(root.read("old.png"), "image");

    EXPECT_FALSE(call("copy_file", {{"fromPath", source}, {"toPath", root / "no/such/folder/a.png"}}, {4}).ok);
    EXPECT_FALSE(call("copy_file", {{"fromPath", source}, {"toPath", source}}).ok);
    EXPECT_FALSE(call("copy_file", {{"fromPath", root / "from"}, {"toPath", root / "folder-copy"}}).ok);
    EXPECT_EQ(root.read("from/a.png"), "image");
}

TEST_F(FsServiceTest, ReadsPartsAfterSeeksFromEachEnd)
{
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += char(i % 251);
    const auto path = root.write("a.bin", content);
    const std::uint32_t rid = ok("open", {{"path", path}, {"options", json::object()}});

    EXPECT_EQ(ok("seek", {{"rid", rid}, {"offset", 0}, {"whence", 2}}), 1000);
    EXPECT_EQ(ok("seek", {{"rid", rid}, {"offset", -22}, {"whence", 2}}), 978);
    EXPECT_EQ(readPart(rid, 22), content.substr(978));
    // At the end a read answers nothing, and a read past the end only what there is.
    EXPECT_EQ(readPart(rid, 10), "");
    EXPECT_EQ(ok("seek", {{"rid", rid}, {"offset", 990}, {"whence", 0}}), 990);
    EXPECT_EQ(readPart(rid, 100), content.substr(990));
    EXPECT_EQ(ok("seek", {{"rid", rid}, {"offset", 5}, {"whence", 0}}), 5);
    EXPECT_EQ(readPart(rid, 3), content.substr(5, 3));
    EXPECT_EQ(ok("seek", {{"rid", rid}, {"offset", 2}, {"whence", 1}}), 10);
    EXPECT_EQ(readPart(rid, 4), content.substr(10, 4));

    EXPECT_TRUE(close(rid).ok);
    EXPECT_EQ(error("read", {{"rid", rid}, {"len", 4}}), "resource id " + std::to_string(rid) + " is invalid");
    EXPECT_EQ(close(rid).error, "resource id " + std::to_string(rid) + " is invalid");
    EXPECT_EQ(handles.openCount("list"), 0u);
}

TEST_F(FsServiceTest, RefusesWhatIsNoFileToRead)
{
    const auto folder = root / "folder";
    std::filesystem::create_directories(folder);
    const auto pipe = root / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto file = root.write("f.txt", "x");

    const struct {
        const char *name;
        json args;
        std::string error;
    } cases[] = {
        {"missing", {{"path", root / "none"}}, "failed to open file at path: " + (root / "none") + " with error: No such file or directory"},
        {"folder", {{"path", folder}}, "failed to open file at path: " + folder + " with error: it is not a regular file"},
        // A pipe without a writer would hold a worker for good.
        {"named pipe", {{"path", pipe}}, "failed to open file at path: " + pipe + " with error: it is not a regular file"},
        {"for writing", {{"path", file}, {"options", {{"write", true}}}},
         "invalid args `write` for command `plugin:fs|open`: files open for reading only"},
        {"created", {{"path", file}, {"options", {{"create", true}}}},
         "invalid args `create` for command `plugin:fs|open`: files open for reading only"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error("open", c.args), c.error) << c.name;
    EXPECT_EQ(handles.openCount("list"), 0u);
    EXPECT_EQ(root.read("f.txt"), "x");
}

TEST_F(FsServiceTest, RefusesBadSeeksAndLengths)
{
    const std::uint32_t rid = ok("open", {{"path", root.write("a.txt", "abcdef")}});
    EXPECT_EQ(error("seek", {{"rid", rid}, {"offset", -1}, {"whence", 0}}),
              "failed to seek: the position would lie before the start of the file");
    EXPECT_EQ(error("seek", {{"rid", rid}, {"offset", -7}, {"whence", 2}}),
              "failed to seek: the position would lie before the start of the file");
    EXPECT_EQ(error("seek", {{"rid", rid}, {"offset", 0}, {"whence", 3}}),
              "invalid args `whence` for command `plugin:fs|seek`: expected 0 (start), 1 (current) or 2 (end)");
    EXPECT_EQ(error("read", {{"rid", rid}, {"len", -1}}),
              "invalid args `len` for command `plugin:fs|read`: expected a length of 0 or more");
    // A failed seek leaves the position where it was.
    EXPECT_EQ(readPart(rid, 2), "ab");
}

TEST_F(FsServiceTest, AReadAnswersAtMostItsCap)
{
    const std::string content((host::FileHandles::kMaxReadBytes) + 100, 'z');
    const std::uint32_t rid = ok("open", {{"path", root.write("big.bin", content)}});
    EXPECT_EQ(readPart(rid, content.size()).size(), host::FileHandles::kMaxReadBytes);
    EXPECT_EQ(readPart(rid, content.size()).size(), 100u);
}

TEST_F(FsServiceTest, FilesBelongToTheirWindowAndCloseWithIt)
{
    const auto path = root.write("a.txt", "abc");
    const auto rid = handles.open(path, "preview");
    EXPECT_THROW(handles.read(rid, "list", 1), std::exception);
    EXPECT_THROW(handles.close(rid, "list"), std::exception);
    EXPECT_EQ(handles.read(rid, "preview", 1), "a");

    // A window holds a bounded number; another window is not held back by it.
    for (std::size_t i = 1; i < host::FileHandles::kMaxPerWindow; ++i)
        handles.open(path, "preview");
    EXPECT_THROW(handles.open(path, "preview"), std::exception);
    const auto other = handles.open(path, "list");

    handles.closeAll("preview");
    EXPECT_EQ(handles.openCount("preview"), 0u);
    EXPECT_EQ(handles.read(other, "list", 3), "abc");
    EXPECT_NO_THROW(handles.open(path, "preview"));
}

TEST_F(FsServiceTest, ReadsOfOneFileFromManyThreadsStayWhole)
{
    std::string content;
    for (int i = 0; i < 64 * 1024; ++i)
        content += char('a' + i % 26);
    const auto rid = handles.open(root.write("a.txt", content), "list");
    // Each thread reads 1 KiB at a time; together they read every byte exactly once.
    std::vector<std::string> parts(4);
    std::vector<std::thread> threads;
    for (auto &part : parts)
        threads.emplace_back([&, rid] {
            for (int i = 0; i < 16; ++i)
                part += handles.read(rid, "list", 1024);
        });
    for (auto &thread : threads)
        thread.join();
    std::size_t total = 0;
    for (const auto &part : parts)
        total += part.size();
    EXPECT_EQ(total, content.size());
    EXPECT_EQ(handles.read(rid, "list", 1), "");
}
