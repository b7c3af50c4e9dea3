#include "platform/x11/selection_formats.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

namespace vellumine::platform {

namespace {

bool isValidUtf8(const std::string &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(QByteArrayView(data.data(), qsizetype(data.size())));
    return !decoder.hasError();
}

} // namespace

std::string decodeSelectionText(const std::string &type, const std::string &data)
{
    const std::string bytes = data.substr(0, data.find('\0'));
    const bool latin1 = type == "STRING" || (type != "UTF8_STRING" && type != "text/plain;charset=utf-8" && !isValidUtf8(bytes));
    const QString text = latin1 ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
                                : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return text.toStdString();
}

std::optional<std::vector<std::string>> parseUriList(const std::string &data)
{
    std::vector<std::string> paths;
    const QByteArray list(data.data(), qsizetype(data.size()));
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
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

} // namespace vellumine::platform
