// SPDX-License-Identifier: MIT
// The store's file form against QSettings' own, for any text a box can hold: it is written as
// QSettings writes it and reads back through QSettings as typed (a lone surrogate as U+FFFD),
// and the file QSettings writes for it is rewritten byte for byte.
#include "fuzzsupport.h"
#include "qsettingsform.h"

#include "settings/inifile.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QString> texts = fuzzTexts(data, size, 1);
    const QString key = u"Settings/Name"_s;
    const std::u32string typed = expectedCodePoints(texts[0]);
    const QString readBack = QString::fromUcs4(typed.data(), qsizetype(typed.size()));

    IniFile written;
    written.setText(key, texts[0]);
    const QByteArray bytesWritten = written.toBytes();
    const QByteArray bytesOfQSettings = writtenByQSettings(key, texts[0]);
    // QSettings loses a lone surrogate at the end and moves one before an escape: only text
    // without one is written byte for byte as QSettings writes it.
    FUZZ_REQUIRE(bytesWritten == bytesOfQSettings || readBack != texts[0], texts);
    FUZZ_REQUIRE(readThroughQSettings(bytesWritten).at(key) == readBack, texts);
    FUZZ_REQUIRE(IniFile::parse(bytesOfQSettings).toBytes() == bytesOfQSettings, texts);
    return 0;
}
