/*
 * Checks what X11ClipboardBackend makes of the targets a SelectionOwner offers: text, file lists,
 * pictures and the mark of a secret copy. The fixture builds one backend per test over a
 * SelectionReader with a patience of two seconds, and the tests then put up owners one after
 * another for it to read. A result has a value, a problem, or neither when the clipboard simply
 * holds nothing of that kind, and the tests keep these three apart. Most cases sit in tables whose
 * name column is printed when a check fails.
 */
#include "platform/png_fixtures.h"
#include "platform/selection_owner.h"
#include "platform/x11/x11_clipboard_backend.h"
#include "platform/xvfb.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <optional>

namespace {

using namespace vellumine;
using platform::ReadProblem;
using test::SelectionOwner;
using Offers = std::map<std::string, SelectionOwner::Offer>;

// Writes the picture into memory through a QBuffer and returns the file's bytes as a std::string,
// the form in which an offer takes its data. The format is a Qt name such as "PNG" or "BMP".
std::string encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

class X11ClipboardBackendTest : public test::XvfbTest {
protected:
    void SetUp() override
    {
        // A skip in the base class only returns from the base SetUp, so it has to be asked for
        // here; otherwise the lines below would use a display that may not be there.
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        // Long enough for an owner that answers on a much slower, busier machine; the silent owner
        // costs its test this long.
        backend.emplace(std::make_unique<platform::SelectionReader>(
            xvfb->display(), platform::SelectionLimits{.patience = std::chrono::seconds(2)}));
    }

    // Optional because the display's name is known only once SetUp has run.
    std::optional<platform::X11ClipboardBackend> backend;
};

TEST_F(X11ClipboardBackendTest, ReadsTextFromTheFirstTextTargetOffered)
{
    // The expected texts are UTF-8, whatever the owner sent: the Latin-1 byte e9 has to come out
    // as the two bytes of "é". The type of the answer decides the decoding, so TEXT answered as
    // STRING is Latin-1 while TEXT answered as UTF8_STRING is left alone. Bytes that are broken
    // under a UTF-8 target are kept, not replaced. The NUL case gives its length, 12, because a
    // string built from the bare literal would already end at the NUL.
    const struct {
        const char *name;
        Offers offers;
        std::string text;
    } cases[] = {
        {"UTF8_STRING", {{"UTF8_STRING", {"", "grüße 📋"}}}, "grüße 📋"},
        {"text/plain;charset=utf-8 alone", {{"text/plain;charset=utf-8", {"", "naïve"}}}, "naïve"},
        {"text/plain, line ends kept", {{"text/plain", {"", "one\r\ntwo\n"}}}, "one\r\ntwo\n"},
        {"STRING is Latin-1", {{"STRING", {"", "caf\xe9"}}}, "café"},
        {"TEXT answered as STRING", {{"TEXT", {"STRING", "\xe9t\xe9"}}}, "été"},
        {"TEXT answered as UTF8_STRING", {{"TEXT", {"UTF8_STRING", "ünï"}}}, "ünï"},
        {"cut at the first NUL", {{"UTF8_STRING", {"", std::string("kept\0dropped", 12)}}}, "kept"},
        {"broken UTF-8 stays as the owner gave it", {{"UTF8_STRING", {"", "a\xff" "b\xe4\xb8"}}}, "a\xff" "b\xe4\xb8"},
        {"a leading byte-order mark is kept", {{"UTF8_STRING", {"", "\xef\xbb\xbf" "marked\xef\xbb\xbf"}}}, "\xef\xbb\xbf" "marked\xef\xbb\xbf"},
        {"a leading byte-order mark is kept in broken UTF-8", {{"UTF8_STRING", {"", "\xef\xbb\xbf" "a\xff"}}}, "\xef\xbb\xbf" "a\xff"},
        {"TEXT that is no UTF-8 is Latin-1", {{"TEXT", {"TEXT", "caf\xe9"}}}, "café"},
        {"UTF8_STRING before STRING", {{"STRING", {"", "latin"}}, {"UTF8_STRING", {"", "utf8"}}}, "utf8"},
        {"text/plain before TEXT", {{"TEXT", {"", "text"}}, {"text/plain", {"", "plain"}}}, "plain"},
    };
    // Each owner lives for one round, so the backend meets a new owner every time and must not
    // reuse the targets of the one before.
    for (const auto &c : cases) {
        SelectionOwner owner(xvfb->display(), c.offers, {});
        const auto read = backend->readText();
        ASSERT_TRUE(read.value) << c.name;
        EXPECT_EQ(*read.value, c.text) << c.name;
    }

    // A picture without text is no failure: there is neither a value nor a problem.
    SelectionOwner pictureOnly(xvfb->display(), {{"image/png", {"", "x"}}}, {});
    const auto none = backend->readText();
    EXPECT_FALSE(none.value || none.problem);
}

TEST_F(X11ClipboardBackendTest, ReadsFileListsInEitherFormAndListsOfLinksAsText)
{
    using Paths = std::vector<std::string>;
    // The two bytes c3 bc are "ü" in UTF-8, so these are the same paths that the lists below write
    // as a%20b.txt and %C3%BC.png.
    const std::string paths = "/tmp/a b.txt\n/tmp/\xc3\xbc.png";
    // A case with files expects only those; a case without them states what readText must give
    // instead, where nothing at all is also an answer. A single entry that is no local file turns
    // the whole URI list into text, with comment lines dropped and line ends made "\n". The
    // lengths given with the NUL cases count the NULs too: 47 is 21 + 1 + 2 + 22 + 1.
    const struct {
        const char *name;
        Offers offers;
        std::optional<Paths> files;
        std::optional<std::string> text; // read when there are no files
    } cases[] = {
        {"a URI list of local files",
         {{"text/uri-list", {"", "# copied\r\nfile:///tmp/a%20b.txt\r\nfile:///tmp/%C3%BC.png\r\n"}}},
         Paths{"/tmp/a b.txt", "/tmp/ü.png"}, {}},
        {"the GNOME form alone",
         {{"x-special/gnome-copied-files", {"", "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/%C3%BC.png"}}},
         Paths{"/tmp/a b.txt", "/tmp/ü.png"}, {}},
        {"the GNOME form of a cut, beside a text of the paths",
         {{"x-special/gnome-copied-files", {"", "cut\nfile:///tmp/a%20b.txt\n"}}, {"UTF8_STRING", {"", paths}}},
         Paths{"/tmp/a b.txt"}, {}},
        {"a GNOME form with another first line is no file list",
         {{"x-special/gnome-copied-files", {"", "file:///tmp/a%20b.txt\n"}}, {"UTF8_STRING", {"", paths}}}, {}, paths},
        {"links without a text are the text",
         {{"text/uri-list", {"", "https://example.org/\r\n# a comment\r\nhttps://example.org/a%20b\r\n"}}}, {},
         "https://example.org/\nhttps://example.org/a%20b"},
        {"a local file among links makes it text as well",
         {{"text/uri-list", {"", "file:///tmp/a.txt\r\nhttp://example.org/\r\n"}}}, {},
         "file:///tmp/a.txt\nhttp://example.org/"},
        {"links beside a text: the text",
         {{"text/uri-list", {"", "https://example.org/\r\n"}}, {"UTF8_STRING", {"", "Example"}}}, {}, "Example"},
        {"an empty URI list is nothing", {{"text/uri-list", {"", "\r\n"}}}, {}, {}},
        // An entry ends at its first NUL, as a text does: a path with a NUL exists nowhere.
        {"a URI list whose entries end in NUL",
         {{"text/uri-list", {"", std::string("file:///tmp/a%20b.txt\0\r\nfile:///tmp/%C3%BC.png\0", 47)}}},
         Paths{"/tmp/a b.txt", "/tmp/ü.png"}, {}},
        {"the GNOME form ending in NUL",
         {{"x-special/gnome-copied-files", {"", std::string("copy\nfile:///tmp/a%20b.txt\0", 27)}}}, Paths{"/tmp/a b.txt"}, {}},
        {"a list of links with NUL after them",
         {{"text/uri-list", {"", std::string("https://example.org/\0tail\r\n", 27)}}}, {}, "https://example.org/"},
    };
    for (const auto &c : cases) {
        SelectionOwner owner(xvfb->display(), c.offers, {});
        const auto files = backend->readFileList();
        EXPECT_FALSE(files.problem) << c.name;
        // Both sides are optionals, so a case without files demands that there is no value, not an
        // empty list.
        EXPECT_EQ(files.value, c.files) << c.name;
        if (c.files)
            continue;
        const auto text = backend->readText();
        EXPECT_FALSE(text.problem) << c.name;
        EXPECT_EQ(text.value, c.text) << c.name;
    }
}

TEST_F(X11ClipboardBackendTest, PrefersPngAndRefusesPicturesBeyondTheBound)
{
    // The two pictures differ in size, so the size alone tells which one was read.
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(5, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    {
        SelectionOwner owner(xvfb->display(), {{"image/bmp", {"", encoded(red, "BMP")}}, {"image/png", {"", encoded(blue, "PNG")}}}, {});
        const auto read = backend->readImage();
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->image.size(), QSize(5, 4));
    }
    {
        // With no PNG on offer the BMP is taken. BMP keeps colours exactly, so the pixel can be
        // compared for equality.
        SelectionOwner owner(xvfb->display(), {{"image/bmp", {"", encoded(red, "BMP")}}}, {});
        const auto read = backend->readImage();
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->image.pixel(0, 0), qRgb(255, 0, 0));
    }
    // The picture claims 40000 by 30000, which is 1.2 billion pixels, or 4.8 GB at four bytes
    // each. The problem must name that size and the target, so the caller can say what was
    // refused.
    SelectionOwner owner(xvfb->display(), {{"image/png", {"", test::pngHeaderOnly(40000, 30000, 6).toStdString()}}}, {});
    const auto read = backend->readImage();
    EXPECT_FALSE(read.value);
    ASSERT_TRUE(read.problem);
    EXPECT_EQ(read.problem->kind, ReadProblem::Kind::ImageTooLarge);
    EXPECT_EQ(read.problem->target, "image/png");
    EXPECT_EQ(read.problem->width, 40000);
    EXPECT_EQ(read.problem->height, 30000);
}

TEST_F(X11ClipboardBackendTest, ACopyIsSecretOnlyWhenItsOwnerSaysSo)
{
    // The mark is compared whole, after a cut at the first NUL: "secret" and "secret\0" count,
    // "secrets" and "public" do not.
    const struct {
        const char *name;
        Offers offers;
        bool secret;
    } cases[] = {
        {"a password manager's copy", {{"UTF8_STRING", {"", "hunter2"}}, {"x-kde-passwordManagerHint", {"", "secret"}}}, true},
        {"the mark ended by a NUL", {{"UTF8_STRING", {"", "hunter2"}}, {"x-kde-passwordManagerHint", {"", std::string("secret\0", 7)}}}, true},
        {"no mark", {{"UTF8_STRING", {"", "plain words"}}}, false},
        {"a mark that says something else", {{"UTF8_STRING", {"", "plain"}}, {"x-kde-passwordManagerHint", {"", "public"}}}, false},
        {"a mark that only starts like it", {{"UTF8_STRING", {"", "plain"}}, {"x-kde-passwordManagerHint", {"", "secrets"}}}, false},
    };
    for (const auto &c : cases) {
        SelectionOwner owner(xvfb->display(), c.offers, {});
        const auto read = backend->readSecretMark();
        // A copy without a mark still gives a value, false; a missing value is kept for a failed
        // read.
        ASSERT_TRUE(read.value) << c.name;
        EXPECT_EQ(*read.value, c.secret) << c.name;
    }
    // An owner that does not answer gives a problem instead of false, so a caller can tell "not
    // secret" from "not known".
    SelectionOwner silent(xvfb->display(), {{"x-kde-passwordManagerHint", {"", "secret"}}}, {.silent = true});
    const auto unanswered = backend->readSecretMark();
    ASSERT_TRUE(unanswered.problem);
    EXPECT_EQ(unanswered.problem->kind, ReadProblem::Kind::OwnerSilent);
}

TEST_F(X11ClipboardBackendTest, ASilentOwnerIsNamedAndAnOwnerWithoutTargetsIsAskedDirectly)
{
    {
        SelectionOwner silent(xvfb->display(), {{"UTF8_STRING", {"", "never sent"}}}, {.silent = true});
        const auto read = backend->readText();
        EXPECT_FALSE(read.value);
        ASSERT_TRUE(read.problem);
        EXPECT_EQ(read.problem->kind, ReadProblem::Kind::OwnerSilent);
        // The problem names the request that went unanswered. That is the list of targets, which
        // is asked for before any text.
        EXPECT_EQ(read.problem->target, "TARGETS");
        EXPECT_EQ(read.problem->owner, silent.window());
    }
    // This owner does not list its targets, yet its STRING has to be found. The silent owner above
    // is already gone, since its block has ended.
    SelectionOwner old(xvfb->display(), {{"STRING", {"", "old program"}}}, {.listTargets = false});
    const auto read = backend->readText();
    ASSERT_TRUE(read.value);
    EXPECT_EQ(*read.value, "old program");
}

} // namespace
