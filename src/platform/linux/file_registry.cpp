/*
 * Keeps a registry as a folder tree: each key is a folder below the root, its subkeys are the
 * folders inside it, and its values are one JSON list in a hidden file. Every operation first
 * turns the key path into a folder path, and changes ask for write permission before that. No key
 * or value is held in memory between calls, so the disk alone says what exists. Failures come back
 * as texts in the system's wording where an error number is known.
 */
#include "platform/linux/file_registry.h"

#include <QByteArray>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cctype>

namespace vellumine::platform {

namespace fs = std::filesystem;

namespace {

// The leading dot keeps it apart from subkeys: key names may not begin with one, and the listing
// of subkeys skips such names.
constexpr const char *kValuesFile = ".values";

// As the system words it: "No such file or directory (os error 2)".
std::string osError(int number)
{
    return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
}

std::string osError(const std::error_code &error)
{
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// "SOFTWARE\Microsoft\Clipboard" as folder names; nothing for a path that names no key.
std::optional<fs::path> relativeFolder(const std::string &path)
{
    fs::path folder;
    std::size_t start = 0;
    for (;;) {
        // In "SOFTWARE\Microsoft\Clipboard" the first separator is at 8, so the name is characters
        // 0 to 7 and the next search starts at 9.
        const auto end = path.find('\\', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Keeps the path below the root and one folder per name: the dot rule refuses ".." and the
        // values file, a slash would add a level, and a zero byte would cut the name short in
        // system calls. Empty names refuse an empty path as well as leading, trailing or doubled
        // backslashes.
        if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
            return std::nullopt;
        folder /= name;
        if (end == std::string::npos)
            return folder;
        start = end + 1;
    }
}

std::string hex(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex().toStdString();
}

std::optional<std::vector<std::uint8_t>> fromHex(const std::string &text)
{
    // Checked beforehand because QByteArray::fromHex skips characters that are not hexadecimal
    // instead of failing. "0aff" gives the bytes 10 and 255, while "0a1" is refused for its odd
    // length.
    if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const auto bytes = QByteArray::fromHex(QByteArray::fromStdString(text));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Appends to VALUES as it reads, so after a failure the entries before the damaged one are still
// in there; use the list only on success.
RegistryFailure parseValues(const std::string &text, std::vector<RegistryValue> &values)
{
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
        return std::string("the key's values are damaged: ") + error.what();
    }
    if (!document.is_array())
        return "the key's values are damaged: not a list";
    for (const auto &entry : document) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("type") ||
            !entry["type"].is_number_unsigned() || !entry.contains("data") || !entry["data"].is_string())
            return "the key's values are damaged: a value without its name, type or data";
        const auto type = registryTypeFromCode(entry["type"].get<std::uint32_t>());
        if (!type)
            return "unknown value type " + entry["type"].dump();
        auto data = fromHex(entry["data"].get<std::string>());
        if (!data)
            return "the key's values are damaged: data that is not hexadecimal";
        values.push_back({entry["name"].get<std::string>(), *type, std::move(*data)});
    }
    return std::nullopt;
}

RegistryFailure readValuesFile(const fs::path &folder, std::vector<RegistryValue> &values)
{
    const fs::path file = folder / kValuesFile;
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    // Tested before the error code, which may be set for a missing file too. The link itself is
    // looked at, so a dangling link is not taken for a key without values.
    if (status.type() == fs::file_type::not_found)
        return std::nullopt; // a key without values
    if (error)
        return osError(error);
    std::ifstream in(file, std::ios::binary);
    // A stream need not set errno when it fails to open; EIO then stands in.
    if (!in)
        return osError(errno ? errno : EIO);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parseValues(text, values);
}

// A reader, or the next start after a crash, finds the old list or the whole new one.
RegistryFailure writeValuesFile(const fs::path &folder, const std::vector<RegistryValue> &values)
{
    nlohmann::json document = nlohmann::json::array();
    // Data is stored as hexadecimal text, since JSON strings cannot carry arbitrary bytes: 1 and
    // 255 become "01ff".
    for (const auto &value : values)
        document.push_back({{"name", value.name}, {"type", static_cast<std::uint32_t>(value.type)}, {"data", hex(value.data)}});
    const QByteArray bytes = QByteArray::fromStdString(document.dump(2) + "\n");
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves the old list untouched.
    QSaveFile file(QString::fromStdString((folder / kValuesFile).string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

} // namespace

FileRegistry::FileRegistry(fs::path root, std::function<bool()> mayWrite)
    : root_(std::move(root)), mayWrite_(std::move(mayWrite))
{
}

RegistryFailure FileRegistry::writable() const
{
    // Asked anew for each change, so a permission gained or lost takes effect at once. Without a
    // function every change is refused.
    if (!mayWrite_ || !mayWrite_())
        return osError(EACCES);
    return std::nullopt;
}

// Sets FOLDER for the callers that go on to use it. A malformed path answers EINVAL, a well-formed
// one without a folder ENOENT.
RegistryFailure FileRegistry::existingKey(const std::string &path, fs::path &folder) const
{
    const auto relative = relativeFolder(path);
    if (!relative)
        return osError(EINVAL);
    folder = root_ / *relative;
    std::error_code error;
    const auto status = fs::symlink_status(folder, error);
    // A missing folder is let through here and gets its answer from the directory check below, the
    // same as a plain file or a link in the key's place.
    if (error && error != std::errc::no_such_file_or_directory)
        return osError(error);
    if (!fs::is_directory(status))
        return osError(ENOENT);
    return std::nullopt;
}

RegistryFailure FileRegistry::openForReading(const std::string &path)
{
    fs::path folder;
    return existingKey(path, folder);
}

RegistryFailure FileRegistry::readValues(const std::string &path, std::vector<RegistryValue> &values)
{
    fs::path folder;
    if (auto failure = existingKey(path, folder))
        return failure;
    return readValuesFile(folder, values);
}

RegistryFailure FileRegistry::readSubkeys(const std::string &path, std::vector<std::string> &names)
{
    fs::path folder;
    if (auto failure = existingKey(path, folder))
        return failure;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Links are not keys: a tree delete must never reach outside the registry folder.
        if (name.front() != '.' && it->is_directory(error) && !it->is_symlink(error))
            names.push_back(name);
    }
    if (error)
        return osError(error);
    // The file system lists entries in no particular order; sorting makes the answer repeatable.
    std::sort(names.begin(), names.end());
    return std::nullopt;
}

RegistryFailure FileRegistry::createKey(const std::string &path, bool &created)
{
    if (auto failure = writable())
        return failure;
    const auto relative = relativeFolder(path);
    if (!relative)
        return osError(EINVAL);
    std::error_code error;
    // Creates missing parents too. CREATED is false when the key was already there, which is not a
    // failure.
    created = fs::create_directories(root_ / *relative, error);
    if (error)
        return osError(error);
    return std::nullopt;
}

RegistryFailure FileRegistry::setValue(const std::string &path, const RegistryValue &value)
{
    if (auto failure = writable())
        return failure;
    fs::path folder;
    if (auto failure = existingKey(path, folder))
        return failure;
    std::vector<RegistryValue> values;
    // The whole list is read, changed and written back. A damaged list stops the change here, so
    // it is not overwritten with the new value alone.
    if (auto failure = readValuesFile(folder, values))
        return failure;
    // Names are compared exactly, including upper and lower case. A value already present is
    // replaced in its place, a new one goes to the end.
    const auto same = std::find_if(values.begin(), values.end(), [&](const RegistryValue &v) { return v.name == value.name; });
    if (same != values.end())
        *same = value;
    else
        values.push_back(value);
    return writeValuesFile(folder, values);
}

RegistryFailure FileRegistry::deleteTree(const std::string &path)
{
    if (auto failure = writable())
        return failure;
    fs::path folder;
    // Needed for the answer on a missing key, which remove_all would count as success.
    if (auto failure = existingKey(path, folder))
        return failure;
    std::error_code error;
    // Takes the values and all subkeys along and removes links without following them. A failure
    // part-way does not bring back what is already gone.
    fs::remove_all(folder, error);
    if (error)
        return osError(error);
    return std::nullopt;
}

std::unique_ptr<Registry> createRegistry(fs::path folder, std::function<bool()> mayWrite)
{
    return std::make_unique<FileRegistry>(std::move(folder), std::move(mayWrite));
}

} // namespace vellumine::platform
