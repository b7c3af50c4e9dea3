#include "platform/x11/selection_formats.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace vellumine::platform {

std::string decodeSelectionText(const std::string &type, const std::string &data)
{
    const std::string_view bytes = std::string_view(data).substr(0, data.find('\0'));
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    const bool utf8Type = type == "UTF8_STRING" || type == "text/plain;charset=utf-8";
    // Taken as it stands, megabytes too, a byte-order mark at the start included: a text copied
    // back from the history must read as the row it came from. Broken sequences of a UTF-8 type
    // stay for the reader to replace.
    if (utf8Type || (type != "STRING" && view.isValidUtf8()))
        return std::string(bytes);
    return QString::fromLatin1(view).toStdString();
}

bool isSecretHint(const std::string &data)
{
    std::string_view hint(data);
    while (!hint.empty() && (hint.back() == '\0' || hint.back() == '\n' || hint.back() == '\r'))
        hint.remove_suffix(1);
    return hint == "secret";
}

namespace {

// A line up to its first NUL, as a text ends there: some owners end each entry with one, and a
// path with a NUL in it names no file.
QByteArray beforeNul(const QByteArray &line)
{
    const qsizetype nul = line.indexOf('\0');
    return nul < 0 ? line : line.left(nul);
}

// The lines of a URI list that name something: no blank lines, no comments.
QList<QByteArray> uriListEntries(const std::string &data)
{
    QList<QByteArray> entries;
    for (const QByteArray &line : QByteArray(data.data(), qsizetype(data.size())).split('\n'))
        if (const QByteArray entry = beforeNul(line).trimmed(); !entry.isEmpty() && !entry.startsWith('#'))
            entries << entry;
    return entries;
}

} // namespace

std::optional<std::vector<std::string>> parseUriList(const std::string &data)
{
    std::vector<std::string> paths;
    for (const QByteArray &entry : uriListEntries(data)) {
        const QUrl url = QUrl::fromEncoded(entry);
        if (!url.isValid())
            continue;
        if (!url.isLocalFile())
            return std::nullopt;
        paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}

std::optional<std::vector<std::string>> parseGnomeCopiedFiles(const std::string &data)
{
    const std::size_t lineEnd = data.find('\n');
    if (lineEnd == std::string::npos)
        return std::nullopt;
    const QByteArray operation = beforeNul(QByteArray(data.data(), qsizetype(lineEnd))).trimmed();
    if (operation != "copy" && operation != "cut")
        return std::nullopt;
    return parseUriList(data.substr(lineEnd + 1));
}

std::optional<std::string> uriListText(const std::string &data)
{
    const QList<QByteArray> entries = uriListEntries(data);
    if (entries.isEmpty())
        return std::nullopt;
    return entries.join('\n').toStdString();
}

} // namespace vellumine::platform
