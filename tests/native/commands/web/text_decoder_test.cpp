/*
 * Checks the steps from a charset name to UTF-8 text: reading the charset from a Content-Type
 * value, resolving a label to an encoding, and decoding bytes with it. One table of byte strings
 * drives two decoding tests, one through decodeText on the whole input and one through a
 * TextDecoder fed single bytes, and both must give the same text.
 */
#include "commands/web/content_type.h"
#include "commands/web/encoding.h"
#include "commands/web/text_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellumine::commands::web {
namespace {

TEST(EncodingLabels, ResolveAsTheEncodingStandardSays)
{
    // Case and outer white space do not matter to a label, but a space inside it or a trailing
    // semicolon makes it unknown. Many labels share one encoding, so the expected name often
    // differs from the label.
    const struct {
        const char *label;
        const char *encoding; // nullptr: not a label of the standard
    } cases[] = {
        {"utf-8", "UTF-8"},           {" \tUTF8\n", "UTF-8"},          {"unicode-1-1-utf-8", "UTF-8"},
        {"GBK", "GBK"},               {"gb2312", "GBK"},               {"x-gbk", "GBK"},
        {"gb18030", "gb18030"},       {"latin1", "windows-1252"},      {"us-ascii", "windows-1252"},
        {"iso-8859-9", "windows-1254"}, {"tis-620", "windows-874"},    {"shift_jis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"}, {"ks_c_5601-1987", "EUC-KR"},    {"big5-hkscs", "Big5"},
        {"utf-16", "UTF-16LE"},       {"unicodefffe", "UTF-16BE"},     {"iso-2022-kr", "replacement"},
        {"hz-gb-2312", "replacement"}, {"koi8-ru", "KOI8-U"},          {"logical", "ISO-8859-8-I"},
        {"x-user-defined", "x-user-defined"},
        {"utf-7", nullptr},           {"utf-32", nullptr},             {"", nullptr},
        {"utf 8", nullptr},           {"gbk;", nullptr},
    };
    for (const auto &c : cases) {
        const Encoding *encoding = encodingForLabel(c.label);
        // A null result and a null expectation both become "none", so neither is dereferenced or
        // printed as null.
        EXPECT_EQ(encoding ? encoding->name : "none", c.encoding ? c.encoding : "none") << c.label;
    }
}

struct DecodeCase {
    const char *name;
    const char *label;
    // Rows with zero bytes pass the length too, since a string built from the bare literal would
    // end at the first zero. Some literals are split because a hex escape would otherwise swallow
    // the "A" after it as another digit.
    std::string bytes;
    std::string text;
};

// The number of U+FFFD shows how much input each error consumes. F0 9F 98 begins a valid sequence
// and gives one, while in ED A0 80 the second byte can never follow the first, so each byte gives
// its own. A byte-order mark beats the label and is left out of the text. In utf16le_pair the
// units D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
const DecodeCase kDecodeCases[] = {
    {"utf8_plain", "utf-8", "caf\xC3\xA9 \xE4\xB8\xAD", "café 中"},
    {"utf8_bad_continuation", "utf-8", "\xC3(", "\uFFFD("},
    {"utf8_truncated_at_end", "utf-8", "a\xE2\x82", "a\uFFFD"},
    {"utf8_overlong", "utf-8", "\xC0\x80", "\uFFFD\uFFFD"},
    {"utf8_surrogate", "utf-8", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"utf8_cut_four_byte", "utf-8", "\xF0\x9F\x98x", "\uFFFDx"},
    {"utf8_above_unicode", "utf-8", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"gbk", "gbk", "\xD6\xD0\xCE\xC4 ok", "中文 ok"},
    {"gbk_euro_byte", "gbk", "\x80", "€"},
    {"gbk_lone_lead_at_end", "gbk", "a\xD6", "a\uFFFD"},
    {"gb18030_four_byte", "gb18030", "\x81\x30\x81\x30", "\u0080"},
    {"windows1252_via_latin1", "latin1", "\xE9\x80\x81", "é€\u0081"},
    {"windows1253_undefined_high_byte", "windows-1253", "\xAA", "\uFFFD"},
    {"shift_jis", "shift_jis", "\x82\xA0\xB1", "あｱ"},
    {"big5", "big5", "\xA4\xA4", "中"},
    {"euc_kr", "euc-kr", "\xB0\xA1", "가"},
    {"euc_jp", "euc-jp", "\xC6\xFC\xCB\xDC", "日本"},
    {"iso2022jp", "iso-2022-jp", "\x1B$B0!\x1B(B!", "亜!"},
    {"koi8r", "koi8-r", "\xC1\xC2", "аб"},
    {"utf16le", "utf-16le", std::string("h\0i\0", 4), "hi"},
    {"utf16be", "utf-16be", std::string("\0h\0i", 4), "hi"},
    {"utf16le_pair", "utf-16le", std::string("\x3D\xD8\x00\xDE", 4), "😀"},
    {"utf16le_lone_lead", "utf-16le", std::string("\x3D\xD8" "A\0", 4), "\uFFFDA"},
    {"utf16le_lone_trail", "utf-16le", std::string("\x00\xDC" "A\0", 4), "\uFFFDA"},
    {"utf16le_odd_byte", "utf-16le", std::string("A\0B", 3), "A\uFFFD"},
    {"bom_utf8_overrides_label", "gbk", "\xEF\xBB\xBF\xE4\xB8\xAD", "中"},
    {"bom_utf16le_overrides_label", "utf-8", std::string("\xFF\xFEh\0i\0", 6), "hi"},
    {"bom_utf16be_overrides_label", "windows-1252", std::string("\xFE\xFF\0h\0i", 6), "hi"},
    {"bom_only", "gbk", "\xEF\xBB\xBF", ""},
    {"partial_bom_is_text", "utf-8", "\xEF\xBB", "\uFFFD"},
    {"replacement_once", "iso-2022-kr", "abc\xFF", "\uFFFD"},
    {"replacement_empty", "iso-2022-kr", "", ""},
    {"user_defined", "x-user-defined", "A\x80\xFF", "A\uF780\uF7FF"},
};

void PrintTo(const DecodeCase &c, std::ostream *out)
{
    *out << c.name;
}

class TextDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(TextDecoding, DecodesAsTheWebDoes)
{
    const Encoding *encoding = encodingForLabel(GetParam().label);
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(decodeText(GetParam().bytes, *encoding), GetParam().text);
}

// A body arrives in chunks of any size; characters and byte-order marks split across them.
TEST_P(TextDecoding, GivesTheSameTextByteByByte)
{
    const Encoding *encoding = encodingForLabel(GetParam().label);
    ASSERT_NE(encoding, nullptr);
    // One decoder serves the whole input, because it must remember the bytes of an unfinished
    // character between calls.
    TextDecoder decoder(*encoding);
    std::string text;
    for (const char c : GetParam().bytes)
        decoder.decode(std::string_view(&c, 1), text);
    // Input that ends inside a character is settled only here: the E2 82 of utf8_truncated_at_end
    // becomes its single U+FFFD.
    decoder.finish(text);
    EXPECT_EQ(text, GetParam().text);
}

// The case names serve as test names unchanged, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextDecoding, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(ContentTypeCharset, ComesFromAValidMimeType)
{
    // The first charset with a value wins: big5 before gbk gives big5, but a value of mere spaces
    // is passed over for the next. Quotes are removed and escapes inside them resolved. A space
    // before the equals sign, a malformed type or a control character leaves no charset.
    const struct {
        std::string value;
        std::optional<std::string> charset;
    } cases[] = {
        {"text/html; charset=gbk", "gbk"},
        {"text/html;charset=\"Shift_JIS\"", "Shift_JIS"},
        {"TEXT/HTML; CHARSET=UTF-8", "UTF-8"},
        {"text/html; charset=\"gb\\\"k\"; x=y", "gb\"k"},
        {"text/html; foo; charset=gbk", "gbk"},
        {"text/html; charset=big5; charset=gbk", "big5"},
        {"text/html; charset=  ; charset=gbk", "gbk"},
        {"\ttext/html;\tcharset=gbk\t", "gbk"},
        {"text/html; charset=gbk ", "gbk"},
        {"text/html", std::nullopt},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset =gbk", std::nullopt},
        {"charset=gbk", std::nullopt},
        {"text/; charset=gbk", std::nullopt},
        {"te xt/html; charset=gbk", std::nullopt},
        {"text/html; charset=gbk\xE9", std::nullopt},
        {"text/html; charset=gbk\x01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(charsetOfContentType(c.value), c.charset) << c.value;
}

} // namespace
} // namespace vellumine::commands::web
