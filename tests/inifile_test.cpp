// SPDX-License-Identifier: MIT
#include "settings/inifile.h"
#include "qsettingsform.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The store's file form against QSettings' own: the same bytes for a value, and a file rewritten
// with one key changed reads as before through QSettings but for that key.
class IniFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsQSettings_data();
    void sameBytesAsQSettings();
    void lostByQSettingsKeptHere_data();
    void lostByQSettingsKeptHere();
    void rewriteKeepsWhatQSettingsReads_data();
    void rewriteKeepsWhatQSettingsReads();
};

void IniFileTest::sameBytesAsQSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack"); // what QSettings reads of the file

    const auto same = [](const char *name, const QString &text) { QTest::newRow(name) << text << text; };
    same("empty", QString());
    same("blanks at both ends", u"  Ann Smith  "_s);
    same("marks INI gives meaning to", u"a,b\"c\\d=e;f#g%h [i] 'j'"_s);
    same("leading @", u"@home"_s);
    same("typed @String form", u"@String(x)"_s);
    same("typed @ByteArray form", u"@ByteArray(x)"_s);
    same("NUL", QString(u"a\0" "1b"_s));
    same("tab and other controls", u"a\tb\x01\x1f\x7f"_s);
    same("line breaks", u"one\ntwo\r\nthree\r"_s);
    same("hex digit after an escape", u"\x01" "ab"_s);
    same("outside the BMP", u"\U00020BB7 \U0001F600"_s);
    same("100,000 characters", QString(100'000, u'x'));
}

// QSettings keeps a lone surrogate back until the next character comes: at the end it is lost,
// before an escape it moves behind it. Here each reads back as U+FFFD where it stood.
void IniFileTest::lostByQSettingsKeptHere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("before a letter") << u"a\xd800z"_s << u"a\xfffdz"_s;
    QTest::newRow("at the end") << u"a\xdbff"_s << u"a\xfffd"_s;
    QTest::newRow("before a line break") << u"\xd800\nx"_s << u"\xfffd\nx"_s;
    QTest::newRow("low before high") << u"\xdfff\xd800"_s << u"\xfffd\xfffd"_s;
    // Not a surrogate, but lost the same way: QSettings' reader takes a U+FEFF its decoder meets
    // first for a byte order mark.
    QTest::newRow("U+FEFF first") << u"\xfeff" "a"_s << u"\xfeff" "a"_s;
    QTest::newRow("U+FEFF after an escape") << u"\n\xfeff"_s << u"\n\xfeff"_s;
}

void IniFileTest::lostByQSettingsKeptHere()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    IniFile file;
    file.setText(u"Settings/Name"_s, text);
    QCOMPARE(readThroughQSettings(file.toBytes()).at(u"Settings/Name"_s).toString(), readBack);
}

void IniFileTest::sameBytesAsQSettings()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    const QString key = u"Settings/Total Entries"_s;
    IniFile file;
    file.setText(key, text);
    const QByteArray written = file.toBytes();
    QCOMPARE(written, writtenByQSettings(key, text));
    QCOMPARE(readThroughQSettings(written).at(key).toString(), readBack);
}

void IniFileTest::rewriteKeepsWhatQSettingsReads_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("as QSettings writes") << "[Addresses]\nHome%20Page=http://example.org/\n\n[Settings]\nName=Ann\n"_ba;
    QTest::newRow("comments and blank lines") << "; mine\n\n[Settings] ; note\nName = Ann ; trailing\n\n"_ba;
    QTest::newRow("General, %General and a key with a slash")
        << "top=1\n[General]\nalso=2\n[%General]\nliteral=3\n[a\\b]\nc\\d=4\n"_ba;
    // Any case of "%general" names the section spelt after the '%', in that case.
    QTest::newRow("%general in another case") << "[%general]\nx=1\n[%GeneRal]\ny=2\n"_ba;
    QTest::newRow("section twice, key twice") << "[Settings]\nName=one\n[Other]\nx=1\n[Settings]\nName=two\nPhone=9\n"_ba;
    QTest::newRow("lists and quotes") << "[Settings]\nPhone=1,2 , \"3,4\"\nEMail=\"  quoted  \"\n"_ba;
    QTest::newRow("typed values") << "[Settings]\nPhone=@Rect(1 2 3 4)\nEMail=@ByteArray(\\xff)\nA=@Invalid()\nB=@@x\n"_ba;
    QTest::newRow("continued lines") << "[Settings]\nPhone=a\\\nb\nEMail=\"x\ny\"\n"_ba;
    QTest::newRow("escapes") << "[Settings]\nPhone=\\x41\\101\\t\\q\\\"\n"_ba;
    QTest::newRow("escaped lone surrogates") << "[Settings]\nPhone=\\xd800\\xdc00x\\xdfff\n"_ba;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf[Settings]\nPhone=1\n"_ba;
    QTest::newRow("a section with no name, a key ending in slashes") << "[]\nx//=1\n[Settings]\ny/=2\n"_ba;
    QTest::newRow("damaged") << "[Settings]\nPhone=1\n\x01stray\n=\n[Sett"_ba;
    QTest::newRow("unclosed quote to the end") << "[Settings]\nPhone=\"open\nName=x\n"_ba;
    QTest::newRow("not UTF-8") << "[Se\xfftings]\nPh\xc3one=\xe9t\xc3\n"_ba;
    QTest::newRow("binary") << QByteArray("\x00\x01\x02[\xff]\n\x00=\x00", 11);
    QTest::newRow("empty") << QByteArray();
}

void IniFileTest::rewriteKeepsWhatQSettingsReads()
{
    QFETCH(QByteArray, content);
    const QString key = u"Settings/Name"_s;
    std::map<QString, QVariant> expected = readThroughQSettings(content);

    IniFile file = IniFile::parse(content);
    QCOMPARE(readThroughQSettings(file.toBytes()), expected);

    file.setText(key, u"New"_s);
    expected[key] = u"New"_s;
    QCOMPARE(readThroughQSettings(file.toBytes()), expected);
}

QTEST_MAIN(IniFileTest)
#include "inifile_test.moc"
