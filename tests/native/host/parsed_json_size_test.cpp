#include "host/parsed_json_size.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vellumine::host;

namespace {

std::int64_t sizeOf(const QString &text)
{
    return ParsedJsonSize().add(text);
}

} // namespace

// However the pieces are cut (inside a string, inside an escape), the text reckons the same.
TEST(ParsedJsonSize, PiecesCutAnywhereAddUpToTheWhole)
{
    const QString text = QStringLiteral(R"({"key":"a \"quoted, [long] {text}: here\\","list":[1,2.5,null,true,"中文字符串也算进去了吗"],"o":{}})");
    const std::int64_t whole = sizeOf(text);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        ParsedJsonSize pieces;
        const std::int64_t sum = pieces.add(QStringView(text).left(cut)) + pieces.add(QStringView(text).mid(cut));
        EXPECT_EQ(sum, whole) << "cut at " << cut;
    }
}

TEST(ParsedJsonSize, WhatStandsInAStringIsNoStructure)
{
    EXPECT_EQ(sizeOf(QStringLiteral(R"(["a,b:[c"])")), sizeOf(QStringLiteral(R"(["aaaaaaa"])")));
    EXPECT_EQ(sizeOf(QStringLiteral(R"(["\",,,"])")), sizeOf(QStringLiteral(R"(["xxxxx"])")));
}

// Parsed, a value takes 16 bytes of its own at the least; a long string its characters besides.
TEST(ParsedJsonSize, SmallValuesCostManyTimesTheirTextAndLongStringsAboutTheirLength)
{
    const QString zeros = QStringLiteral("[") + QStringLiteral("0,").repeated(100000) + QStringLiteral("0]");
    EXPECT_GE(sizeOf(zeros), 16 * zeros.size());
    const QString shortStrings = QStringLiteral("[") + QStringLiteral("\"abcdefghijklmnopqrstu\",").repeated(10000) +
                                 QStringLiteral("\"x\"]");
    EXPECT_GE(sizeOf(shortStrings), 4 * shortStrings.size());
    const QString longString = QStringLiteral("\"") + QString(100000, QChar(u'y')) + QStringLiteral("\"");
    EXPECT_GE(sizeOf(longString), 100000);
    EXPECT_LE(sizeOf(longString), 100000 + 100);
}
