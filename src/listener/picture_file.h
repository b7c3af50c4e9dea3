#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::listener {

// Whether NAME is one the program gives its pictures: "Vellumine_" + %Y-%m-%d_%H-%M-%S-%3f, maybe
// "-N", then ".jpg".
bool isSavedPictureName(std::string_view name);

// The writer of a part file, ".PICTURE.PID-N.part", which holds a picture's bytes until they are
// moved to its name; nothing when NAME is no part file.
std::optional<pid_t> partFileWriter(std::string_view name);

// ".PICTURE.PID.writing": beside a picture written under its own name, from before it is created
// until it is whole, naming it (and, once it exists, holding its device and inode numbers).
struct WritingMark {
    std::string picture;
    pid_t writer = 0;
};
std::string writingMarkName(std::string_view picture, pid_t writer);
std::optional<WritingMark> writingMarkOf(std::string_view name);

// A picture file as written, and what tells it from a file that takes its name later (one made
// once it is gone may get its inode number again, hardly its size too).
struct WrittenPicture {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
};

// Writes BYTES into FOLDER as a new file named NAMEFOR(0), or NAMEFOR(1), ... where that one is
// taken, at most TRIES names, and answers it; a file that has one of those names is never
// replaced. The bytes are written beside it and moved to the name in one step where the file
// system can move a file only where no file has the name (renameat2 RENAME_NOREPLACE, or a hard
// link); where it can do neither (a cloud drive, most FUSE folders), the name is made new
// (O_EXCL) and written into, marked as being written until it is whole (see WritingMark), so that
// what a kill leaves is told apart from a finished picture. A failure leaves no file behind and
// answers nothing (its log line names the picture, not the cause).
std::optional<WrittenPicture> writeNewPictureFile(const std::filesystem::path &folder,
                                                  const std::function<std::string(int attempt)> &nameFor, int tries,
                                                  std::string_view bytes);

// Removes PICTURE where its name in its folder, no link followed, is still the file that was
// written; answers whether it did. Anything else at the name stays.
bool removeWrittenPicture(const WrittenPicture &picture);

} // namespace vellumine::listener
