/*
 * Resolves the many labels a page may use for its encoding to one constant record per encoding. A
 * label is trimmed, lower-cased and looked up in a table whose entries point at the records; the
 * record then tells a decoder which conversion to run, which converter name to use and how to
 * treat bytes that converter refuses. The records have static storage, so pointers and references
 * handed out here stay valid for the whole run. Three accessors give the Unicode records without a
 * lookup.
 */
#include "commands/web/encoding.h"

#include <array>
#include <string>

namespace vellumine::commands::web {

namespace {

using enum DecoderKind;

// The iconv names are glibc's closest tables: Big5 is the HKSCS superset the web uses, Shift_JIS
// and EUC-KR are the Windows code pages 932 and 949 the web's indexes follow, GBK decodes as gb18030.
constexpr Encoding kUtf8{"UTF-8", Utf8};
// In these records the first string is the web's name and the one after the kind is what the
// system converter is asked for. They often agree but need not, so neither can stand in for the
// other. Where no fallback is given it is None.
constexpr Encoding kIbm866{"IBM866", Iconv, "IBM866"};
constexpr Encoding kIso8859_2{"ISO-8859-2", Iconv, "ISO-8859-2"};
constexpr Encoding kIso8859_3{"ISO-8859-3", Iconv, "ISO-8859-3"};
constexpr Encoding kIso8859_4{"ISO-8859-4", Iconv, "ISO-8859-4"};
constexpr Encoding kIso8859_5{"ISO-8859-5", Iconv, "ISO-8859-5"};
// The labels ending in "-e" and "-i" for this encoding share this record, unlike the Hebrew ones
// below, where "-i" has its own.
constexpr Encoding kIso8859_6{"ISO-8859-6", Iconv, "ISO-8859-6"};
constexpr Encoding kIso8859_7{"ISO-8859-7", Iconv, "ISO-8859-7"};
constexpr Encoding kIso8859_8{"ISO-8859-8", Iconv, "ISO-8859-8"};
// Uses the same byte table as ISO-8859-8. The two differ in whether the text is stored in logical
// or visual order, which does not change the character a byte stands for, so only the name is
// different.
constexpr Encoding kIso8859_8I{"ISO-8859-8-I", Iconv, "ISO-8859-8"};
// There is no record for ISO-8859-9: its labels resolve to windows-1254. In the same way the
// ISO-8859-1 labels resolve to windows-1252 and the ISO-8859-11 labels to windows-874.
constexpr Encoding kIso8859_10{"ISO-8859-10", Iconv, "ISO-8859-10"};
constexpr Encoding kIso8859_13{"ISO-8859-13", Iconv, "ISO-8859-13"};
constexpr Encoding kIso8859_14{"ISO-8859-14", Iconv, "ISO-8859-14"};
constexpr Encoding kIso8859_15{"ISO-8859-15", Iconv, "ISO-8859-15"};
constexpr Encoding kIso8859_16{"ISO-8859-16", Iconv, "ISO-8859-16"};
constexpr Encoding kKoi8R{"KOI8-R", Iconv, "KOI8-R"};
// The label "koi8-ru" ends here too, not at KOI8-R.
constexpr Encoding kKoi8U{"KOI8-U", Iconv, "KOI8-U"};
constexpr Encoding kMacintosh{"macintosh", Iconv, "MACINTOSH"};
// Also serves the labels "tis-620" and "iso-8859-11", so a page that declares either one is
// decoded with this wider table.
constexpr Encoding kWindows874{"windows-874", Iconv, "CP874", ByteFallback::C1Controls};
constexpr Encoding kWindows1250{"windows-1250", Iconv, "CP1250", ByteFallback::C1Controls};
constexpr Encoding kWindows1251{"windows-1251", Iconv, "CP1251", ByteFallback::C1Controls};
// Pages labelled "ascii", "latin1" or "iso-8859-1" get this record, so byte 0x93 becomes a curly
// quotation mark and not a control character. Byte 0x81 has no character in the code page; the
// fallback turns it into U+0081.
constexpr Encoding kWindows1252{"windows-1252", Iconv, "CP1252", ByteFallback::C1Controls};
// The fallback reaches only 0x80 to 0x9F. This code page also leaves 0xD2 undefined, and that byte
// gets no substitute from it.
constexpr Encoding kWindows1253{"windows-1253", Iconv, "CP1253", ByteFallback::C1Controls};
// Stands in for ISO-8859-9 as well; the two agree from 0xA0 up, and this one has printable
// characters among 0x80 to 0x9F.
constexpr Encoding kWindows1254{"windows-1254", Iconv, "CP1254", ByteFallback::C1Controls};
constexpr Encoding kWindows1255{"windows-1255", Iconv, "CP1255", ByteFallback::C1Controls};
constexpr Encoding kWindows1256{"windows-1256", Iconv, "CP1256", ByteFallback::C1Controls};
constexpr Encoding kWindows1257{"windows-1257", Iconv, "CP1257", ByteFallback::C1Controls};
constexpr Encoding kWindows1258{"windows-1258", Iconv, "CP1258", ByteFallback::C1Controls};
// Shared by the labels "x-mac-cyrillic" and "x-mac-ukrainian".
constexpr Encoding kMacCyrillic{"x-mac-cyrillic", Iconv, "MS-MAC-CYRILLIC"};
// Differs from the gb18030 record only in its name. GB18030 extends GBK with four-byte sequences,
// so pages labelled "gb2312" or "gbk" that contain them are decoded too. A lone 0x80 becomes the
// euro sign.
constexpr Encoding kGbk{"GBK", Iconv, "GB18030", ByteFallback::Euro80};
constexpr Encoding kGb18030{"gb18030", Iconv, "GB18030", ByteFallback::Euro80};
constexpr Encoding kBig5{"Big5", Iconv, "BIG5-HKSCS"};
constexpr Encoding kEucJp{"EUC-JP", Iconv, "EUC-JP"};
// A stateful encoding: escape sequences switch the character set for the bytes that follow. Text
// that arrives in pieces must therefore go through one converter from start to end, since a new
// one would begin in the initial state.
constexpr Encoding kIso2022Jp{"ISO-2022-JP", Iconv, "ISO-2022-JP"};
// The converter name covers the vendor extensions that "windows-31j" and "ms932" promise; those
// labels share this record with "shift_jis".
constexpr Encoding kShiftJis{"Shift_JIS", Iconv, "CP932", ByteFallback::Control80};
// CP949 contains EUC-KR and adds further Hangul syllables, so "euc-kr" and "windows-949" can share
// one record.
constexpr Encoding kEucKr{"EUC-KR", Iconv, "CP949"};
// Labels such as "iso-2022-kr" and "hz-gb-2312" are known but not decoded. Because they resolve to
// a record and not to nullptr, a caller that falls back to UTF-8 for unknown labels does not do so
// for these.
constexpr Encoding kReplacement{"replacement", Replacement};
// This record, its little-endian twin and the two single-purpose kinds have no converter name:
// iconvName stays null, so it may be read only when the kind is Iconv.
constexpr Encoding kUtf16Be{"UTF-16BE", Utf16Be};
// A plain "utf-16" or "unicode" label, which names no byte order, means little-endian here.
constexpr Encoding kUtf16Le{"UTF-16LE", Utf16Le};
// Needs no table: the code point is the byte plus 0xF700 for 0x80 and above, so 0x80 gives U+F780
// and 0xFF gives U+F7FF.
constexpr Encoding kUserDefined{"x-user-defined", UserDefined};

// One row of the lookup table. The text must be lower case, since it is compared with input
// already folded; a row with a capital letter would never match. Neither member owns anything: the
// text views a literal and the pointer refers to a record above.
struct Label {
    std::string_view text;
    const Encoding *encoding;
};

// Every label of the standard, lower case.
constexpr std::array kLabels = {
    Label{"unicode-1-1-utf-8", &kUtf8}, Label{"unicode11utf8", &kUtf8}, Label{"unicode20utf8", &kUtf8},
    Label{"utf-8", &kUtf8}, Label{"utf8", &kUtf8}, Label{"x-unicode20utf8", &kUtf8},

    Label{"866", &kIbm866}, Label{"cp866", &kIbm866}, Label{"csibm866", &kIbm866}, Label{"ibm866", &kIbm866},

    Label{"csisolatin2", &kIso8859_2}, Label{"iso-8859-2", &kIso8859_2}, Label{"iso-ir-101", &kIso8859_2},
    Label{"iso8859-2", &kIso8859_2}, Label{"iso88592", &kIso8859_2}, Label{"iso_8859-2", &kIso8859_2},
    Label{"iso_8859-2:1987", &kIso8859_2}, Label{"l2", &kIso8859_2}, Label{"latin2", &kIso8859_2},

    Label{"csisolatin3", &kIso8859_3}, Label{"iso-8859-3", &kIso8859_3}, Label{"iso-ir-109", &kIso8859_3},
    Label{"iso8859-3", &kIso8859_3}, Label{"iso88593", &kIso8859_3}, Label{"iso_8859-3", &kIso8859_3},
    Label{"iso_8859-3:1988", &kIso8859_3}, Label{"l3", &kIso8859_3}, Label{"latin3", &kIso8859_3},

    Label{"csisolatin4", &kIso8859_4}, Label{"iso-8859-4", &kIso8859_4}, Label{"iso-ir-110", &kIso8859_4},
    Label{"iso8859-4", &kIso8859_4}, Label{"iso88594", &kIso8859_4}, Label{"iso_8859-4", &kIso8859_4},
    Label{"iso_8859-4:1988", &kIso8859_4}, Label{"l4", &kIso8859_4}, Label{"latin4", &kIso8859_4},

    Label{"csisolatincyrillic", &kIso8859_5}, Label{"cyrillic", &kIso8859_5}, Label{"iso-8859-5", &kIso8859_5},
    Label{"iso-ir-144", &kIso8859_5}, Label{"iso8859-5", &kIso8859_5}, Label{"iso88595", &kIso8859_5},
    Label{"iso_8859-5", &kIso8859_5}, Label{"iso_8859-5:1988", &kIso8859_5},

    Label{"arabic", &kIso8859_6}, Label{"asmo-708", &kIso8859_6}, Label{"csiso88596e", &kIso8859_6},
    Label{"csiso88596i", &kIso8859_6}, Label{"csisolatinarabic", &kIso8859_6}, Label{"ecma-114", &kIso8859_6},
    Label{"iso-8859-6", &kIso8859_6}, Label{"iso-8859-6-e", &kIso8859_6}, Label{"iso-8859-6-i", &kIso8859_6},
    Label{"iso-ir-127", &kIso8859_6}, Label{"iso8859-6", &kIso8859_6}, Label{"iso88596", &kIso8859_6},
    Label{"iso_8859-6", &kIso8859_6}, Label{"iso_8859-6:1987", &kIso8859_6},

    Label{"csisolatingreek", &kIso8859_7}, Label{"ecma-118", &kIso8859_7}, Label{"elot_928", &kIso8859_7},
    Label{"greek", &kIso8859_7}, Label{"greek8", &kIso8859_7}, Label{"iso-8859-7", &kIso8859_7},
    Label{"iso-ir-126", &kIso8859_7}, Label{"iso8859-7", &kIso8859_7}, Label{"iso88597", &kIso8859_7},
    Label{"iso_8859-7", &kIso8859_7}, Label{"iso_8859-7:1987", &kIso8859_7}, Label{"sun_eu_greek", &kIso8859_7},

    Label{"csiso88598e", &kIso8859_8}, Label{"csisolatinhebrew", &kIso8859_8}, Label{"hebrew", &kIso8859_8},
    Label{"iso-8859-8", &kIso8859_8}, Label{"iso-8859-8-e", &kIso8859_8}, Label{"iso-ir-138", &kIso8859_8},
    Label{"iso8859-8", &kIso8859_8}, Label{"iso88598", &kIso8859_8}, Label{"iso_8859-8", &kIso8859_8},
    Label{"iso_8859-8:1988", &kIso8859_8}, Label{"visual", &kIso8859_8},

    Label{"csiso88598i", &kIso8859_8I}, Label{"iso-8859-8-i", &kIso8859_8I}, Label{"logical", &kIso8859_8I},

    Label{"csisolatin6", &kIso8859_10}, Label{"iso-8859-10", &kIso8859_10}, Label{"iso-ir-157", &kIso8859_10},
    Label{"iso8859-10", &kIso8859_10}, Label{"iso885910", &kIso8859_10}, Label{"l6", &kIso8859_10},
    Label{"latin6", &kIso8859_10},

    Label{"iso-8859-13", &kIso8859_13}, Label{"iso8859-13", &kIso8859_13}, Label{"iso885913", &kIso8859_13},

    Label{"iso-8859-14", &kIso8859_14}, Label{"iso8859-14", &kIso8859_14}, Label{"iso885914", &kIso8859_14},

    Label{"csisolatin9", &kIso8859_15}, Label{"iso-8859-15", &kIso8859_15}, Label{"iso8859-15", &kIso8859_15},
    Label{"iso885915", &kIso8859_15}, Label{"iso_8859-15", &kIso8859_15}, Label{"l9", &kIso8859_15},

    Label{"iso-8859-16", &kIso8859_16},

    Label{"cskoi8r", &kKoi8R}, Label{"koi", &kKoi8R}, Label{"koi8", &kKoi8R}, Label{"koi8-r", &kKoi8R},
    Label{"koi8_r", &kKoi8R},

    Label{"koi8-ru", &kKoi8U}, Label{"koi8-u", &kKoi8U},

    Label{"csmacintosh", &kMacintosh}, Label{"mac", &kMacintosh}, Label{"macintosh", &kMacintosh},
    Label{"x-mac-roman", &kMacintosh},

    Label{"dos-874", &kWindows874}, Label{"iso-8859-11", &kWindows874}, Label{"iso8859-11", &kWindows874},
    Label{"iso885911", &kWindows874}, Label{"tis-620", &kWindows874}, Label{"windows-874", &kWindows874},

    Label{"cp1250", &kWindows1250}, Label{"windows-1250", &kWindows1250}, Label{"x-cp1250", &kWindows1250},

    Label{"cp1251", &kWindows1251}, Label{"windows-1251", &kWindows1251}, Label{"x-cp1251", &kWindows1251},

    Label{"ansi_x3.4-1968", &kWindows1252}, Label{"ascii", &kWindows1252}, Label{"cp1252", &kWindows1252},
    Label{"cp819", &kWindows1252}, Label{"csisolatin1", &kWindows1252}, Label{"ibm819", &kWindows1252},
    Label{"iso-8859-1", &kWindows1252}, Label{"iso-ir-100", &kWindows1252}, Label{"iso8859-1", &kWindows1252},
    Label{"iso88591", &kWindows1252}, Label{"iso_8859-1", &kWindows1252}, Label{"iso_8859-1:1987", &kWindows1252},
    Label{"l1", &kWindows1252}, Label{"latin1", &kWindows1252}, Label{"us-ascii", &kWindows1252},
    Label{"windows-1252", &kWindows1252}, Label{"x-cp1252", &kWindows1252},

    Label{"cp1253", &kWindows1253}, Label{"windows-1253", &kWindows1253}, Label{"x-cp1253", &kWindows1253},

    Label{"cp1254", &kWindows1254}, Label{"csisolatin5", &kWindows1254}, Label{"iso-8859-9", &kWindows1254},
    Label{"iso-ir-148", &kWindows1254}, Label{"iso8859-9", &kWindows1254}, Label{"iso88599", &kWindows1254},
    Label{"iso_8859-9", &kWindows1254}, Label{"iso_8859-9:1989", &kWindows1254}, Label{"l5", &kWindows1254},
    Label{"latin5", &kWindows1254}, Label{"windows-1254", &kWindows1254}, Label{"x-cp1254", &kWindows1254},

    Label{"cp1255", &kWindows1255}, Label{"windows-1255", &kWindows1255}, Label{"x-cp1255", &kWindows1255},

    Label{"cp1256", &kWindows1256}, Label{"windows-1256", &kWindows1256}, Label{"x-cp1256", &kWindows1256},

    Label{"cp1257", &kWindows1257}, Label{"windows-1257", &kWindows1257}, Label{"x-cp1257", &kWindows1257},

    Label{"cp1258", &kWindows1258}, Label{"windows-1258", &kWindows1258}, Label{"x-cp1258", &kWindows1258},

    Label{"x-mac-cyrillic", &kMacCyrillic}, Label{"x-mac-ukrainian", &kMacCyrillic},

    Label{"chinese", &kGbk}, Label{"csgb2312", &kGbk}, Label{"csiso58gb231280", &kGbk}, Label{"gb2312", &kGbk},
    Label{"gb_2312", &kGbk}, Label{"gb_2312-80", &kGbk}, Label{"gbk", &kGbk}, Label{"iso-ir-58", &kGbk},
    Label{"x-gbk", &kGbk},

    Label{"gb18030", &kGb18030},

    Label{"big5", &kBig5}, Label{"big5-hkscs", &kBig5}, Label{"cn-big5", &kBig5}, Label{"csbig5", &kBig5},
    Label{"x-x-big5", &kBig5},

    Label{"cseucpkdfmtjapanese", &kEucJp}, Label{"euc-jp", &kEucJp}, Label{"x-euc-jp", &kEucJp},

    Label{"csiso2022jp", &kIso2022Jp}, Label{"iso-2022-jp", &kIso2022Jp},

    Label{"csshiftjis", &kShiftJis}, Label{"ms932", &kShiftJis}, Label{"ms_kanji", &kShiftJis},
    Label{"shift-jis", &kShiftJis}, Label{"shift_jis", &kShiftJis}, Label{"sjis", &kShiftJis},
    Label{"windows-31j", &kShiftJis}, Label{"x-sjis", &kShiftJis},

    Label{"cseuckr", &kEucKr}, Label{"csksc56011987", &kEucKr}, Label{"euc-kr", &kEucKr},
    Label{"iso-ir-149", &kEucKr}, Label{"korean", &kEucKr}, Label{"ks_c_5601-1987", &kEucKr},
    Label{"ks_c_5601-1989", &kEucKr}, Label{"ksc5601", &kEucKr}, Label{"ksc_5601", &kEucKr},
    Label{"windows-949", &kEucKr},

    Label{"csiso2022kr", &kReplacement}, Label{"hz-gb-2312", &kReplacement}, Label{"iso-2022-cn", &kReplacement},
    Label{"iso-2022-cn-ext", &kReplacement}, Label{"iso-2022-kr", &kReplacement}, Label{"replacement", &kReplacement},

    Label{"unicodefffe", &kUtf16Be}, Label{"utf-16be", &kUtf16Be},

    Label{"csunicode", &kUtf16Le}, Label{"iso-10646-ucs-2", &kUtf16Le}, Label{"ucs-2", &kUtf16Le},
    Label{"unicode", &kUtf16Le}, Label{"unicodefeff", &kUtf16Le}, Label{"utf-16", &kUtf16Le},
    Label{"utf-16le", &kUtf16Le},

    Label{"x-user-defined", &kUserDefined},
};

// Includes form feed, which the white space test for Content-Type values leaves out. A vertical
// tab does not count.
bool isAsciiWhiteSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

const Encoding *encodingForLabel(std::string_view label)
{
    // Only the ends are trimmed: " UTF-8\n" is found as "utf-8", while "utf 8" keeps its inner
    // space and matches nothing.
    while (!label.empty() && isAsciiWhiteSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isAsciiWhiteSpace(label.back()))
        label.remove_suffix(1);
    std::string lower(label);
    // Folds A to Z by hand so that the result does not depend on the locale; bytes of non-ASCII
    // characters pass unchanged and match no label.
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // A plain scan comparing whole labels, so a new row can go anywhere in the table. Should a
    // label appear twice, the first row would win.
    for (const Label &entry : kLabels)
        if (entry.text == lower)
            return entry.encoding;
    // Also the answer for an empty label or one of white space only. Choosing a default is left to
    // the caller, as encodingOf in the title fetch does with UTF-8.
    return nullptr;
}

// Returns the very record that the "utf-8" labels point to, so a result of encodingForLabel can be
// compared with it by address.
const Encoding &utf8Encoding()
{
    return kUtf8;
}

// The record that "utf-16" resolves to, reachable without spelling a label.
const Encoding &utf16LeEncoding()
{
    return kUtf16Le;
}

// The label table reaches the same record through "utf-16be" and "unicodefffe".
const Encoding &utf16BeEncoding()
{
    return kUtf16Be;
}

} // namespace vellumine::commands::web
