#include "listener/image_utils.h"

#include "host/log.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener::image_utils";
constexpr int kJpegQuality = 75;
constexpr int kMaxNameTries = 1000;

} // namespace

std::string imageFileName(std::chrono::system_clock::time_point when, const std::string &suffix)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    char name[128];
    std::snprintf(name, sizeof name, "Vellumine_%s-%03d%s.jpg", stamp, int(millis < 0 ? millis + 1000 : millis),
                  suffix.c_str());
    return name;
}

namespace {

// The whole of BYTES in a new file at PATH, on the disk before it answers true.
bool writeWhole(const std::filesystem::path &path, const QByteArray &bytes)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    bool whole = true;
    for (qsizetype written = 0; whole && written < bytes.size();) {
        const ssize_t step = ::write(file, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        whole = step > 0;
        written += step > 0 ? step : 0;
    }
    whole = ::fsync(file) == 0 && whole;
    return ::close(file) == 0 && whole;
}

// Moves FROM to TO unless a file is at TO already; 0, or the error number (EEXIST when taken).
int moveUnlessTaken(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot: a second name made only where none is, then the first one taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// The pid in the name of a part file, ".Vellumine_....jpg.PID-N.part", if NAME is one.
std::optional<pid_t> partFileWriter(const std::string &name)
{
    static const std::regex pattern(R"(\.Vellumine_.*\.jpg\.([0-9]{1,9})-[0-9]+\.part)");
    std::smatch match;
    if (!std::regex_match(name, match, pattern))
        return std::nullopt;
    return pid_t(std::stol(match[1].str()));
}

bool isSavedImageName(const std::string &name)
{
    static const std::regex pattern(R"(Vellumine_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}(-[0-9]+)?\.jpg)");
    return std::regex_match(name, pattern);
}

// What saves killed half way left in FOLDER, once per folder and process: the part files of
// writers that have ended, and the empty pictures that held a name for a move that never came
// (a minute old, so that a save still going is left alone).
void removeInterruptedWrites(const std::filesystem::path &folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> tidied;
    {
        const std::lock_guard lock(mutex);
        if (!tidied.insert(folder).second)
            return;
    }
    const auto aMinuteAgo = std::chrono::system_clock::now() - std::chrono::minutes(1);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const auto writer = partFileWriter(name);
        const bool endedWriter = writer && *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH;
        const bool emptyPicture = isSavedImageName(name) && info.st_size == 0 &&
                                  std::chrono::system_clock::from_time_t(info.st_mtime) < aMinuteAgo;
        if (endedWriter || emptyPicture)
            ::unlink(entry->path().c_str());
    }
}

PathOrFailure failed(std::string_view target, std::string text)
{
    host::logError(target, text);
    return {std::nullopt, std::move(text)};
}

} // namespace

PathOrFailure imageFolder(const SettingReader &settings, const std::string &localDataFolder)
{
    std::filesystem::path folder;
    nlohmann::json base;
    try {
        base = settings("imageBasePath");
    } catch (const std::exception &) {
        base = nullptr;
    }
    // An empty folder setting means the default folder, as the retention's image-folder test reads it.
    if (base.is_string() && !base.get_ref<const std::string &>().empty()) {
        folder = base.get<std::string>();
        host::logInfo(kTarget, "获取图片保存路径:" + folder.string());
    } else {
        if (localDataFolder.empty())
            return failed(kTarget, "获取图片目录失败");
        folder = std::filesystem::path(localDataFolder) / "images";
    }
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)) &&
        !std::filesystem::create_directories(folder, error))
        return failed(kTarget, "创建图片目录失败");
    return {folder, {}};
}

namespace {

// A JPEG has no transparency: what lies under it (often black, or whatever colour the program
// left there) would show. It is drawn on white, as a viewer shows it.
QImage onWhite(const QImage &image)
{
    QImage source = image;
    source.setDevicePixelRatio(1);
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), source);
    painter.end();
    return flat;
}

} // namespace

QImage jpegReady(const platform::ClipboardImage &source)
{
    const QImage opaque = source.image.hasAlphaChannel() ? onWhite(source.image) : source.image;
    return opaque.convertToFormat(source.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

PathOrFailure saveClipboardImage(const platform::ClipboardImage &image, const std::filesystem::path &folder,
                                 std::chrono::system_clock::time_point when)
{
    constexpr std::string_view handlerTarget = "vellumine_lib::listener::handler";
    const std::string saveFailed = "图片保存失败，" + (folder / imageFileName(when)).string();
    removeInterruptedWrites(folder);
    const QImage ready = jpegReady(image);
    static std::atomic<unsigned> partialCounter{0};
    const std::filesystem::path partial =
        folder / ("." + imageFileName(when) + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(partialCounter++) + ".part");
    // Encoded in memory, then written with every error seen: a writer straight into the file
    // answers success for bytes still buffered when the disk is full, and an empty picture stays.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        if (ready.isNull() || !writer.write(ready))
            return failed(handlerTarget, saveFailed);
    }
    if (!writeWhole(partial, jpeg)) {
        ::unlink(partial.c_str());
        return failed(handlerTarget, saveFailed);
    }
    // Moved to its name in one step, and only where no file has it: an existing file is never
    // replaced, and no empty file ever holds the name meanwhile.
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::filesystem::path target =
            folder / imageFileName(when, attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        const int error = moveUnlessTaken(partial, target);
        if (error == 0)
            return {target, {}};
        if (error != EEXIST)
            break;
    }
    ::unlink(partial.c_str());
    return failed(handlerTarget, saveFailed);
}

} // namespace vellumine::listener
