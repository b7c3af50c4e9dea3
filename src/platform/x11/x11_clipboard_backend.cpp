/*
 * Reads the clipboard by asking its owner what it offers and then requesting suitable targets in
 * order of preference until one decodes. Each read method takes an Offer from offer() and passes
 * it to firstOf() with its candidates and a decoder; firstOf() alone decides whether to go on to
 * the next candidate, give up or report a problem. The reads share one SelectionReader, which is
 * made on first use and serves one thread at a time. Writes do not touch that reader: they build
 * the data and hand it to QClipboard on the GUI thread.
 */
#include "platform/x11/x11_clipboard_backend.h"

#include "platform/image_decoding.h"
#include "platform/x11/selection_formats.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace vellumine::platform {

namespace {

// Runs FN on the GUI thread and waits for it; QClipboard lives there.
template <class Fn> auto onGuiThread(Fn fn) -> decltype(fn())
{
    // A blocking queued call to the thread it is made from would deadlock, so on the GUI thread,
    // or without an application, the function runs directly.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    // The result is made before the call and assigned inside it, so the function must return a
    // default-constructible value; that is why the writers' lambdas return true. Capturing by
    // reference works because this frame waits until the call is over.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

bool offers(const std::vector<std::string> &targets, const std::string &target)
{
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// PNG first, then a bitmap, then any other picture type Qt reads, in the owner's order.
std::vector<std::string> imageTargets(const std::optional<std::vector<std::string>> &offered)
{
    // These two stay in the list even when the owner does not offer them; firstOf() skips them
    // then. If the owner lists nothing, they are the only ones tried.
    std::vector<std::string> targets = {"image/png", "image/bmp"};
    if (!offered)
        return targets;
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const std::string &target : *offered)
        if (!offers(targets, target) && readable.contains(QByteArray::fromStdString(target)))
            targets.push_back(target);
    return targets;
}

} // namespace

X11ClipboardBackend::X11ClipboardBackend(std::unique_ptr<SelectionReader> reader) : reader_(std::move(reader)) {}

X11ClipboardBackend::~X11ClipboardBackend() = default;

SelectionReader &X11ClipboardBackend::reader()
{
    if (!reader_)
        reader_ = std::make_unique<SelectionReader>();
    return *reader_;
}

X11ClipboardBackend::Offer X11ClipboardBackend::offer()
{
    Offer offered;
    const SelectionReader::Reply reply = reader().read("TARGETS");
    switch (reply.status) {
    case SelectionReader::Status::Ok:
        offered.targets = reader().atomNames(reply.data);
        break;
    // targets stays unset, which firstOf() tells apart from an empty list: unset means every
    // candidate is requested, empty means none is.
    case SelectionReader::Status::Refused:
        break; // an owner that does not list its targets is asked for each one
    case SelectionReader::Status::NoAnswer:
    case SelectionReader::Status::TooLarge:
        offered.problem = ReadProblem{ReadProblem::Kind::OwnerSilent, "TARGETS", reply.owner};
        break;
    case SelectionReader::Status::NoOwner:
    case SelectionReader::Status::Broken:
        offered.empty = true;
        break;
    }
    return offered;
}

template <class T, class Decode>
ClipboardRead<T> X11ClipboardBackend::firstOf(const Offer &offered, const std::vector<std::string> &candidates, Decode decode)
{
    // The problem comes before the candidates: an owner that was silent on TARGETS is not asked
    // again, which could cost another full wait for each candidate.
    if (offered.problem)
        return *offered.problem;
    if (offered.empty)
        return std::nullopt;
    for (const std::string &target : candidates) {
        if (offered.targets && !offers(*offered.targets, target))
            continue;
        const SelectionReader::Reply reply = reader().read(target);
        switch (reply.status) {
        case SelectionReader::Status::Ok:
            // A decoder has three answers: a value or a problem ends the search, and neither of
            // them moves on to the next candidate.
            if (ClipboardRead<T> decoded = decode(target, reply); decoded.value || decoded.problem)
                return decoded;
            break;
        case SelectionReader::Status::Refused:
            break;
        case SelectionReader::Status::NoAnswer:
            // Silence ends the search, unlike a refusal, which is a quick answer and leaves the
            // other candidates worth asking for.
            return ReadProblem{ReadProblem::Kind::OwnerSilent, target, reply.owner};
        case SelectionReader::Status::TooLarge:
            return ReadProblem{ReadProblem::Kind::DataTooLarge, target, reply.owner, reader().limits().maxBytes};
        // The selection lost its owner or the connection failed after the offer was read, so the
        // result is the same as for an empty clipboard.
        case SelectionReader::Status::NoOwner:
        case SelectionReader::Status::Broken:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ClipboardRead<std::vector<std::string>> X11ClipboardBackend::readFileList()
{
    return firstOf<std::vector<std::string>>(
        offer(), kFileListTargets, [](const std::string &target, const SelectionReader::Reply &reply) {
            return ClipboardRead<std::vector<std::string>>(target == kGnomeFilesTarget ? parseGnomeCopiedFiles(reply.data)
                                                                                       : parseUriList(reply.data));
        });
}

ClipboardRead<std::string> X11ClipboardBackend::readText()
{
    // A list of links from an owner that offers no text is that text.
    std::vector<std::string> targets = kTextTargets;
    // Last in the list, so that it is requested only when no text target gave a result.
    targets.push_back(kUriListTarget);
    return firstOf<std::string>(offer(), targets, [](const std::string &target, const SelectionReader::Reply &reply) {
        return ClipboardRead<std::string>(target == kUriListTarget ? uriListText(reply.data)
                                                                   : decodeSelectionText(reply.type, reply.data));
    });
}

ClipboardRead<ClipboardImage> X11ClipboardBackend::readImage()
{
    // Kept in a variable because both the candidates and firstOf() need it; a second offer() would
    // ask the owner again.
    const Offer offered = offer();
    return firstOf<ClipboardImage>(
        offered, imageTargets(offered.targets),
        [](const std::string &target, const SelectionReader::Reply &reply) -> ClipboardRead<ClipboardImage> {
            // The byte array only points at the reply's data without copying it, which holds
            // because firstOf() keeps the reply until the decoder has returned.
            DecodedImage decoded = decodeImage(QByteArray::fromRawData(reply.data.data(), qsizetype(reply.data.size())));
            if (decoded.tooLarge)
                return ReadProblem{ReadProblem::Kind::ImageTooLarge, target, reply.owner, kMaxDecodedImageBytes,
                                   decoded.width, decoded.height};
            if (!decoded.image)
                return std::nullopt;
            return std::move(*decoded.image);
        });
}

ClipboardRead<bool> X11ClipboardBackend::readSecretMark()
{
    const std::vector<std::string> hint = {kSecretHintTarget};
    const ClipboardRead<bool> marked =
        firstOf<bool>(offer(), hint, [](const std::string &, const SelectionReader::Reply &reply) {
            return ClipboardRead<bool>(isSecretHint(reply.data));
        });
    // Silence is passed on because the mark is then unknown, not absent. Other problems, and a
    // missing value, end as false below.
    if (marked.problem && marked.problem->kind == ReadProblem::Kind::OwnerSilent)
        return marked;
    // An owner that does not give the hint, or one too large to be a hint, marks nothing.
    return marked.value.value_or(false);
}

bool X11ClipboardBackend::writeText(const std::string &text)
{
    // Qt's usual UTF-8 decoding drops a byte-order mark at the start: the text goes out as it is.
    QStringDecoder fromUtf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString whole = fromUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
    return onGuiThread([&] {
        clipboard()->setText(whole, QClipboard::Clipboard);
        return true;
    });
}

bool X11ClipboardBackend::writeFileList(const std::vector<std::string> &paths)
{
    // Returns before the GUI thread is involved, so an empty list leaves the current clipboard
    // content in place.
    if (paths.empty())
        return false;
    return onGuiThread([&] {
        QList<QUrl> urls;
        QByteArray gnome = "copy";
        for (const auto &path : paths) {
            const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
            urls << url;
            gnome += '\n' + url.toEncoded();
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        // File managers of GNOME and its relatives paste only this form.
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
        // The clipboard takes ownership of the data object, so it is not deleted here.
        clipboard()->setMimeData(data, QClipboard::Clipboard);
        return true;
    });
}

} // namespace vellumine::platform
