// SPDX-License-Identifier: MIT
// The store's file form against QSettings' own, for any text a box can hold and any bytes a
// store file can hold (two texts: the box's text, then the file, one byte per code unit, its low
// byte). The text is written as QSettings writes it and reads back through QSettings as typed (a
// lone surrogate as U+FFFD); the file QSettings writes for it is rewritten byte for byte; any
// file, damaged ones included, reads the same through QSettings after a rewrite, but for the one
// key written.
#include "fuzzsupport.h"
#include "qsettingsform.h"

#include "settings/inifile.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 2);
    const QString key = u"Settings/Name"_s;
    const std::u32string typed = expectedCodePoints(texts[0]);
    // Code point by code point: QString::fromUcs4 would take a leading U+FEFF for a byte order mark.
    QString readBack;
    for (const char32_t codePoint : typed)
        readBack += QChar::fromUcs4(codePoint);

    IniFile written;
    written.setText(key, texts[0]);
    const QByteArray bytesWritten = written.toBytes();
    const QByteArray bytesOfQSettings = writtenByQSettings(key, texts[0]);
    // Byte for byte as QSettings writes it, but where QSettings' own bytes do not read back as
    // typed (it loses a lone surrogate at the end, moves one before an escape, and drops a
    // U+FEFF that its reader's decoder meets first).
    const bool qsettingsReadsItBack = readThroughQSettings(bytesOfQSettings).at(key) == readBack;
    FUZZ_REQUIRE(bytesWritten == bytesOfQSettings || !qsettingsReadsItBack, texts);
    FUZZ_REQUIRE(readThroughQSettings(bytesWritten).at(key) == readBack, texts);
    FUZZ_REQUIRE(IniFile::parse(bytesOfQSettings).toBytes() == bytesOfQSettings || !qsettingsReadsItBack, texts);
    QByteArray file;
    for (const QChar unit : texts[1])
        file.append(char(unit.unicode() & 0xFF));
    std::map<QString, QVariant> expected = readThroughQSettings(file);
    IniFile rewritten = IniFile::parse(file);
    FUZZ_REQUIRE(readThroughQSettings(rewritten.toBytes()) == expected, texts);
    rewritten.setText(key, texts[0]);
    expected[key] = readBack;
    FUZZ_REQUIRE(readThroughQSettings(rewritten.toBytes()) == expected, texts);
    return 0;
}
