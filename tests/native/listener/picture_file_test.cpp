/*
 * Checks how pictures are saved under new names, how the remains of killed saves are tidied away,
 * and how a written picture is taken back. Each test but the first works in a temporary folder.
 * Saves run in a child process, where system calls can be made to fail or to kill it, while the
 * parent lays out files beforehand and looks at the folder afterwards. Whole folder listings are
 * mostly compared, so a stray mark or part file fails a test as surely as a missing picture does.
 */
#include "host/services/child_run.h"
#include "host/services/syscall_filter.h"
#include "host/services/temp_folder.h"
#include "listener/picture_file.h"
#include "listener/picture_leftovers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace vellumine;
namespace fs = std::filesystem;

namespace {

// 4 + 5000 + 2 = 5006 bytes, compared whole, so a save cut short or written twice shows.
const std::string kJpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'j') + std::string("\xFF\xD9", 2);

// The first attempt has no suffix and later ones count from 1: attempt 0 ends in "-042.jpg",
// attempt 2 in "-042-2.jpg".
std::string nameFor(int attempt)
{
    return "Vellumine_2025-03-07_09-05-03-042" + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + ".jpg";
}

// A set, because a directory is listed in no fixed order. Names that start with a dot are listed
// too, so marks and part files count.
std::set<std::string> entriesOf(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A file that cannot be opened reads as empty, so a missing picture shows as a difference in
// content.
std::string contentOf(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void make(const fs::path &file, const std::string &bytes, std::chrono::seconds age = std::chrono::seconds(0))
{
    std::ofstream(file, std::ios::binary) << bytes;
    // The stream above is a temporary, closed at the end of its statement. Setting the time before
    // that would be undone by the write. An age of zero keeps the time the write gave.
    if (age.count())
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

// A folder on a cloud drive or most FUSE mounts: no exclusive rename, no hard links.
const std::vector<test::SyscallAnswer> kNoExclusiveMoves = {
    {SYS_renameat2, SECCOMP_RET_ERRNO | EINVAL},
    {SYS_link, SECCOMP_RET_ERRNO | EPERM},
    {SYS_linkat, SECCOMP_RET_ERRNO | EPERM},
};

} // namespace

// Tidying deletes by these names, so the near misses matter as much as the matches: a name wrongly
// accepted could cost a user's file.
TEST(PictureFile, NamesOfPicturesAndOfWhatTheirSavesLeaveAreToldApart)
{
    EXPECT_TRUE(listener::isSavedPictureName("Vellumine_2025-03-07_09-05-03-042.jpg"));
    EXPECT_TRUE(listener::isSavedPictureName("Vellumine_2025-03-07_09-05-03-042-12.jpg"));
    for (const char *other : {"Vellumine_2025-03-07_09-05-03-42.jpg", "Vellumine_2025-03-07_09-05-03-042-.jpg",
                              "Vellumine_2025-03-07_09-05-03-042.png", "Vellumine_holiday.jpg", "vellumine_2025-03-07_09-05-03-042.jpg",
                              "Vellumine_2025-03-07_09-05-03-042-1a.jpg"})
        EXPECT_FALSE(listener::isSavedPictureName(other)) << other;

    // The writer is the number before the dash, 4321, not the 7 after it.
    EXPECT_EQ(listener::partFileWriter(".Vellumine_2025-03-07_09-05-03-042.jpg.4321-7.part"), 4321);
    for (const char *other : {".Vellumine_notes.part", ".Vellumine_2025-03-07_09-05-03-042.jpg.4321.part",
                              ".Vellumine_2025-03-07_09-05-03-042.jpg.-7.part", "Vellumine_2025-03-07_09-05-03-042.jpg.4321-7.part"})
        EXPECT_FALSE(listener::partFileWriter(other)) << other;

    // The picture's own "-3" must survive the round trip and not be mistaken for part of the
    // writer's number.
    const std::string mark = listener::writingMarkName("Vellumine_2025-03-07_09-05-03-042-3.jpg", 4321);
    EXPECT_EQ(mark, ".Vellumine_2025-03-07_09-05-03-042-3.jpg.4321.writing");
    const auto read = listener::writingMarkOf(mark);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->picture, "Vellumine_2025-03-07_09-05-03-042-3.jpg");
    EXPECT_EQ(read->writer, 4321);
    for (const char *other : {".Vellumine_notes.jpg.1.writing", ".Vellumine_2025-03-07_09-05-03-042.jpg.x.writing",
                              ".Vellumine_2025-03-07_09-05-03-042.jpg.1-0.part"})
        EXPECT_FALSE(listener::writingMarkOf(other)) << other;
}

// Where renameat2 cannot keep a name from being replaced and no hard link can be made, the picture
// is written under a name made new: saved all the same, never over a file that has the name.
TEST(PictureFile, IsSavedWhereTheFileSystemCanMoveAFileNeitherWay)
{
    test::TempFolder folder;
    make(folder / nameFor(0), "keep me");
    // A seccomp filter cannot be taken off a process again, so it is set in a child and the later
    // tests run without it.
    const auto run = test::runInChild([&] {
        test::answerSyscalls(kNoExclusiveMoves);
        std::string saved;
        // Both saves start from attempt 0, which is taken: the first must end at attempt 1, the
        // second must also pass over that one and end at 2.
        for (int picture = 0; picture < 2; ++picture) {
            const auto path = listener::writeNewPictureFile(folder.path(), nameFor, 5, kJpegBytes);
            saved += (path ? path->path.filename().string() : "failed") + "\n";
        }
        return saved;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, nameFor(1) + "\n" + nameFor(2) + "\n");
    EXPECT_EQ(entriesOf(folder.path()), (std::set<std::string>{nameFor(0), nameFor(1), nameFor(2)}));
    EXPECT_EQ(contentOf(folder / nameFor(0)), "keep me");
    EXPECT_EQ(contentOf(folder / nameFor(1)), kJpegBytes);
    EXPECT_EQ(contentOf(folder / nameFor(2)), kJpegBytes);
}

// Killed while it writes a picture under its own name, a save leaves its mark: the next tidying
// removes the picture it was writing and the mark, and nothing else.
TEST(PictureFile, WhatAKilledSaveUnderItsOwnNameLeftIsRemovedAndNothingElse)
{
    const struct {
        const char *name;
        // Variants of one step are listed together, since the C library may make either call for
        // it.
        std::initializer_list<long> killedAt;
    } cases[] = {
        {"before the mark says which file it is for", {SYS_write}},
        {"before a byte of the picture is written", {SYS_fsync, SYS_fdatasync}},
        {"once the picture is whole, before the mark goes", {SYS_unlink, SYS_unlinkat}},
    };
    for (const auto &c : cases) {
        test::TempFolder folder;
        make(folder / "holiday.jpg", "the user's");
        make(folder / nameFor(0), "an earlier picture");
        const auto run = test::runInChild([&] {
            test::answerSyscalls(kNoExclusiveMoves);
            // The first finds out that the folder can do neither; the second goes straight to a free name.
            listener::writeNewPictureFile(folder.path(), nameFor, 5, kJpegBytes);
            // Set only after the first save, whose own writes, syncs and unlinks would otherwise
            // end the child too early.
            test::killAtFirstCallOf(c.killedAt);
            // Counting from attempt 2 gives the killed save a name apart from nameFor(1), which
            // the first save took and which must survive.
            listener::writeNewPictureFile(folder.path(), [](int attempt) { return nameFor(attempt + 2); }, 5, kJpegBytes);
            return std::string("not killed");
        });
        EXPECT_EQ(run.exitCode, -1) << c.name << ": " << run.output;
        // holiday.jpg, nameFor(0), nameFor(1), the killed save's nameFor(2) and its mark make
        // five. This holds even for a kill at the mark's first write, so the picture's name is
        // already taken by then.
        EXPECT_EQ(entriesOf(folder.path()).size(), 5u) << c.name; // its mark and picture among them
        listener::removeInterruptedPictureWrites(folder.path());
        EXPECT_EQ(entriesOf(folder.path()), (std::set<std::string>{"holiday.jpg", nameFor(0), nameFor(1)})) << c.name;
        EXPECT_EQ(contentOf(folder / nameFor(1)), kJpegBytes) << c.name;
    }
}

// What saves killed half way left, by the marks and names they leave; a running writer's, a user's
// file and a picture the mark is not for stay.
TEST(PictureFile, TidyingRemovesWhatEndedWritersLeftAndNothingElse)
{
    test::TempFolder folder;
    const fs::path at = folder.path();
    const pid_t ended = test::endedProcessId();
    // Process 1 is there as long as the system runs, so it stands for a writer still at work.
    const pid_t running = 1;
    const auto mark = [&](const std::string &picture, pid_t writer, const std::string &held) {
        make(at / listener::writingMarkName(picture, writer), held);
    };
    // What a mark holds once filled in: the device and inode numbers of its picture, which tie it
    // to that file and not just to the name.
    const auto identity = [&](const std::string &picture) {
        struct stat info {};
        ::stat((at / picture).c_str(), &info);
        return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + "\n";
    };
    const std::string p = "Vellumine_2025-03-07_09-05-0";
    make(at / (p + "1-001.jpg"), "half a picture");
    mark(p + "1-001.jpg", ended, identity(p + "1-001.jpg"));
    make(at / (p + "2-002.jpg"), "a picture the mark is not for");
    // "1 1" does not match the file's identity, so the picture stays while the mark, its writer
    // ended, goes.
    mark(p + "2-002.jpg", ended, "1 1\n");
    // An empty mark names no file. Its picture then goes only if it is empty and not older than
    // the mark, which is why the mark is made first here.
    mark(p + "3-003.jpg", ended, "");
    make(at / (p + "3-003.jpg"), ""); // made after its mark, no byte written
    mark(p + "4-004.jpg", ended, "");
    make(at / (p + "4-004.jpg"), "someone else's picture");
    make(at / (p + "5-005.jpg"), "", std::chrono::seconds(10));
    mark(p + "5-005.jpg", ended, ""); // an empty file older than the mark is not the writer's
    make(at / (p + "6-006.jpg"), "being written");
    // The identity matches, as in the first pair, but the writer is running, so both picture and
    // mark stay.
    mark(p + "6-006.jpg", running, identity(p + "6-006.jpg"));
    make(at / ("." + p + "7-007.jpg." + std::to_string(ended) + "-0.part"), "half a pic");
    make(at / ("." + p + "7-008.jpg." + std::to_string(running) + "-0.part"), "a running writer's");
    // No mark belongs to these two empty pictures, so age decides: the hour-old one goes and the
    // fresh one stays. The two files after them are as old and empty, but their names are not of
    // the program's form.
    make(at / (p + "8-009.jpg"), "", std::chrono::hours(1));
    make(at / (p + "8-010.jpg"), "");
    make(at / "holiday.jpg", "", std::chrono::hours(1));
    make(at / ".Vellumine_notes.part", "", std::chrono::hours(1));

    listener::removeInterruptedPictureWrites(at);
    EXPECT_EQ(entriesOf(at), (std::set<std::string>{
                                 p + "2-002.jpg", p + "4-004.jpg", p + "5-005.jpg", p + "6-006.jpg",
                                 listener::writingMarkName(p + "6-006.jpg", running),
                                 "." + p + "7-008.jpg." + std::to_string(running) + "-0.part", p + "8-010.jpg", "holiday.jpg",
                                 ".Vellumine_notes.part"}));
}

// A picture given up is removed only while its name is still the file that was written, on either
// kind of file system: a file or a link that took its name meanwhile stays.
TEST(PictureFile, AWrittenPictureIsRemovedOnlyWhileItsNameIsStillThatFile)
{
    const struct {
        const char *name;
        std::function<void(const fs::path &picture)> meanwhile;
        // Whether removeWrittenPicture must report a removal. It is false for "gone" as well,
        // where there was nothing left to remove.
        bool removed;
    } cases[] = {
        {"still the file written", [](const fs::path &) {}, true},
        {"replaced by another file", [](const fs::path &picture) {
             make(picture.parent_path() / "saved by an editor", "the user's");
             fs::rename(picture.parent_path() / "saved by an editor", picture);
         }, false},
        {"removed, and another file made at its name", [](const fs::path &picture) {
             // The file system may give the new file the inode number just freed, so that number
             // alone might not tell the two apart.
             fs::remove(picture);
             make(picture, "the user's");
         }, false},
        {"replaced by a link to the user's file", [](const fs::path &picture) {
             make(picture.parent_path() / "holiday.jpg", "the user's");
             fs::remove(picture);
             // The target is relative and resolved from the link's own folder, so it leads to the
             // holiday.jpg beside it.
             fs::create_symlink("holiday.jpg", picture);
         }, false},
        {"gone", [](const fs::path &picture) { fs::remove(picture); }, false},
    };
    for (const bool exclusiveMoves : {true, false}) {
        for (const auto &c : cases) {
            test::TempFolder folder;
            const auto run = test::runInChild([&] {
                if (!exclusiveMoves)
                    test::answerSyscalls(kNoExclusiveMoves);
                const auto written = listener::writeNewPictureFile(folder.path(), nameFor, 5, kJpegBytes);
                if (!written)
                    return std::string("not written");
                c.meanwhile(written->path);
                return std::string(listener::removeWrittenPicture(*written) ? "removed" : "left");
            });
            const std::string where = std::string(c.name) + (exclusiveMoves ? "" : ", no exclusive moves");
            EXPECT_EQ(run.output, c.removed ? "removed" : "left") << where;
            // symlink_status looks at the link itself, not at its target. "gone" is singled out
            // because nothing is at the name although the call removed nothing.
            EXPECT_EQ(fs::exists(fs::symlink_status(folder / nameFor(0))), !c.removed && std::string(c.name) != "gone") << where;
            // Only the link case makes this file: removing through the link instead of leaving it
            // would harm the user's picture.
            if (fs::exists(folder / "holiday.jpg"))
                EXPECT_EQ(contentOf(folder / "holiday.jpg"), "the user's") << where;
        }
    }
}
