// SPDX-License-Identifier: MIT
// The store's file form against QSettings' own, for any text a box can hold and any bytes a
// store file can hold (two texts: the box's text, then the file, one byte per code unit, its
// low byte). The text is written as QSettings writes it and reads back as typed; the file reads
// the same through a rewrite, which changes only the key written; a file QSettings wrote is
// rewritten byte for byte.
#include "fuzzsupport.h"
#include "qsettingsform.h"

#include "settings/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 2);
    const QString key = QStringLiteral("Settings/Name");
    const std::u32string typed = expectedCodePoints(texts[0]);
    const QString readBack = QString::fromUcs4(typed.data(), qsizetype(typed.size()));

    IniFile written;
    written.setText(key, texts[0]);
    const QByteArray bytesWritten = written.toBytes();
    const QByteArray bytesOfQSettings = writtenByQSettings(key, texts[0]);
    FUZZ_REQUIRE(bytesWritten == bytesOfQSettings, texts);
    FUZZ_REQUIRE(readThroughQSettings(bytesWritten).at(key) == readBack, texts);
    FUZZ_REQUIRE(IniFile::parse(bytesOfQSettings).toBytes() == bytesOfQSettings, texts);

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
