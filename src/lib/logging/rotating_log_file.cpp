/*
 * Keeps one live log file open for appending and turns it into a dated file when the next line
 * would pass the size limit. start and write are the entry points: they catch the exceptions of
 * the private steps and answer them as text. A null file_ means that nothing is open, and the next
 * write opens the file again, so a failed step needs no other recovery. size_ counts the live
 * file's bytes, which saves asking the file system for its length before a line.
 */
#include "lib/logging/rotating_log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace vellumine::lib::logging {

namespace {

constexpr std::string_view kStem = "logs";
constexpr std::string_view kExtension = ".log";

std::runtime_error systemFailure(const std::string &what, int error)
{
    return std::runtime_error(what + ": " + std::strerror(error));
}

struct DatedFile {
    std::string dateText;
    std::filesystem::path path;
};

// "logs_<date text>.log"; logs_.log and logs_old.log count too.
std::optional<std::string> dateTextOf(const std::string &name)
{
    // The length is tested first, so that the index behind the stem is valid. The shortest match
    // is "logs_.log" with 4 + 1 + 4 = 9 characters, which gives an empty date text.
    if (name.size() < kStem.size() + 1 + kExtension.size() || !name.starts_with(kStem) ||
        name[kStem.size()] != '_' || !name.ends_with(kExtension))
        return std::nullopt;
    // For "logs_2025-03-07_14-05-09.log" this takes 28 - 4 - 1 - 4 = 19 characters from position
    // 5.
    return name.substr(kStem.size() + 1, name.size() - kStem.size() - 1 - kExtension.size());
}

} // namespace

RotatingLogFile::RotatingLogFile(std::filesystem::path folder, LocalClock clock)
    : folder_(std::move(folder)), livePath_(folder_ / (std::string(kStem) + std::string(kExtension))),
      clock_(std::move(clock))
{
}

RotatingLogFile::~RotatingLogFile() { close(); }

std::optional<std::string> RotatingLogFile::start()
{
    try {
        std::filesystem::create_directories(folder_);
        open();
        if (size_ >= kMaxFileSize)
            rotate();
        trimDatedFiles(kKeptFiles);
    } catch (const std::exception &failure) {
        return failure.what();
    }
    return std::nullopt;
}

std::optional<std::string> RotatingLogFile::write(std::string_view line)
{
    try {
        // stillLive needs an open file, hence the test of file_ first. Without this check, lines
        // would go on into a deleted or renamed file.
        if (file_ && !stillLive())
            close();
        if (!file_) {
            // The folder may have gone with the file.
            std::filesystem::create_directories(folder_);
            open();
        }
        // A line longer than the limit goes alone into an empty file.
        if (size_ > 0 && size_ + line.size() > kMaxFileSize)
            rotate();
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
            // Saved before close, which may change errno.
            const int error = errno;
            // Reopened by the next line, which then learns the file's true length.
            close();
            throw systemFailure("cannot write " + livePath_.string(), error);
        }
        // Counted only after a complete write and flush. A file may reach the limit exactly: at
        // 1,023,950 bytes a 50-byte line still fits, a 51-byte one rotates first.
        size_ += line.size();
    } catch (const std::exception &failure) {
        return failure.what();
    }
    return std::nullopt;
}

void RotatingLogFile::open()
{
    // "e": the file must not leak into the processes the program starts.
    file_ = std::fopen(livePath_.c_str(), "abe");
    if (!file_)
        throw systemFailure("cannot open " + livePath_.string(), errno);
    // Append mode does not promise a position at the end before the first write, so ftello needs
    // this seek to give the length of an existing file.
    if (::fseeko(file_, 0, SEEK_END) != 0) {
        const int error = errno;
        close();
        throw systemFailure("cannot open " + livePath_.string(), error);
    }
    const off_t length = ::ftello(file_);
    size_ = length > 0 ? std::uintmax_t(length) : 0;
}

bool RotatingLogFile::stillLive() const
{
    struct stat held {};
    struct stat named {};
    if (::fstat(::fileno(file_), &held) != 0 || ::stat(livePath_.c_str(), &named) != 0)
        return false;
    // Device and inode together identify a file, so a new file under the same name is told apart
    // from the open one.
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void RotatingLogFile::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

void RotatingLogFile::rotate()
{
    // Closed before the rename; if a later step throws, file_ is already null and the next write
    // opens the live path afresh.
    close();
    if (std::filesystem::exists(livePath_)) {
        // One place stays free for the file that is about to become dated.
        trimDatedFiles(kKeptFiles - 1);
        const std::filesystem::path dated =
            folder_ / (std::string(kStem) + "_" + formatFileTime(clock_()) + std::string(kExtension));
        // Two rotations within one second get the same name. The earlier file moves to a name
        // ending in ".bak", which dateTextOf does not match, so trimming leaves it alone.
        if (std::filesystem::exists(dated)) {
            std::filesystem::path setAside = dated;
            setAside += ".bak";
            std::filesystem::rename(dated, setAside);
        }
        std::filesystem::rename(livePath_, dated);
    }
    open();
}

void RotatingLogFile::trimDatedFiles(std::size_t keep)
{
    const std::string liveName = livePath_.filename().string();
    std::vector<DatedFile> dated;
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (name == liveName)
            continue;
        if (auto dateText = dateTextOf(name))
            dated.push_back({std::move(*dateText), entry.path()});
    }
    if (dated.size() <= keep)
        return;
    // Byte order of the date texts puts the oldest first.
    std::sort(dated.begin(), dated.end(), [](const DatedFile &a, const DatedFile &b) { return a.dateText < b.dateText; });
    // With 32 dated files and keep 30, indexes 0 and 1 are removed. Adding keep to i avoids an
    // unsigned subtraction.
    for (std::size_t i = 0; i + keep < dated.size(); ++i)
        std::filesystem::remove(dated[i].path);
}

} // namespace vellumine::lib::logging
