// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "common/buildconfig.h"
#include "storechild.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Persisted)

// The store as every platform has it, read back by fresh processes: the file on Linux, the
// registry on Windows. The file's own faults are in settings_file_test.
class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void schema_data();
    void schema();
    void emptyTextCountsAsPresent();
    void roundTrip_data();
    void roundTrip();
    void twoCopiesAtOnce();
    void renamedCopyHasItsOwnStore_data();
    void renamedCopyHasItsOwnStore();
    void addresses_data();
    void addresses();
};

void SettingsTest::initTestCase()
{
    isolateSettingsFolder();
}

void SettingsTest::cleanup()
{
    clearStore();
}

void SettingsTest::schema_data()
{
    QTest::addColumn<Persisted>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("whenMissing");
    QTest::addColumn<int>("loadedAs"); // its place in the load order

    QTest::newRow("name") << Persisted::Name << u"Name"_s << QString() << 0;
    QTest::newRow("phone") << Persisted::Phone << u"Phone"_s << QString() << 1;
    QTest::newRow("e-mail") << Persisted::EMail << u"EMail"_s << QString() << 2;
    QTest::newRow("total entries") << Persisted::TotalEntries << u"Total Entries"_s << u"15"_s << 3;
    QTest::newRow("entry delay") << Persisted::EntryDelay << u"Entry Delay"_s << u"5"_s << 4;
}

// Each value's key, its place in the load order, and what an empty store gives for it.
void SettingsTest::schema()
{
    QFETCH(Persisted, value);
    QFETCH(QString, key);
    QFETCH(QString, whenMissing);
    QFETCH(int, loadedAs);
    QCOMPARE(persistedLoadOrder.at(size_t(loadedAs)), value);
    QCOMPARE(Settings::key(value), key);
    QCOMPARE(Settings::whenMissing(value), whenMissing);
    QCOMPARE(Settings().read(value), whenMissing);
}

void SettingsTest::emptyTextCountsAsPresent()
{
    Settings settings;
    QCOMPARE(settings.read(Persisted::TotalEntries), u"15"_s);
    // Reading does not store the value when missing.
    QCOMPARE(readInFreshProcess({u"Total Entries"_s}), QStringList{missingValue});
    settings.write(Persisted::TotalEntries, QString());
    QCOMPARE(settings.read(Persisted::TotalEntries), QString());
    QCOMPARE(settings.finishSaving(std::chrono::minutes(1)), Settings::SavingEnd::Saved);
    QCOMPARE(readInFreshProcess({u"Total Entries"_s}), QStringList{QString()});
}

void SettingsTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blanks around") << u"  Ann Smith \t "_s;
    QTest::newRow("quotes") << u"\"quoted\" and 'single'"_s;
    QTest::newRow("backslashes") << u"C:\\path\\n\\"_s;
    QTest::newRow("separators") << u"a;b,c=d#e ; x , y"_s;
    QTest::newRow("leading comma list") << u",a,b"_s;
    QTest::newRow("leading @") << u"@Variant(\\0\\0\\0\\x7f)"_s;
    QTest::newRow("line breaks") << u"one\ntwo\r\nthree\r"_s;
    QTest::newRow("section-like") << u"\n[Settings]\nName=evil"_s;
    QTest::newRow("non-ASCII") << u"Zoë Ørsted 山田 😀 \u00a0"_s;
    QTest::newRow("control characters") << u"\u0001\u0007\u001f\u007f"_s;
    QTest::newRow("letters in a number box") << u"5 sec"_s;
    QTest::newRow("100,000 characters") << QString(100'000, u'x') + u'y';
}

void SettingsTest::roundTrip()
{
    QFETCH(QString, text);
    Settings settings;
    for (const Persisted value : persistedLoadOrder)
        settings.write(value, Settings::key(value) + text);
    QCOMPARE(settings.finishSaving(std::chrono::minutes(1)), Settings::SavingEnd::Saved);
    const QStringList stored = readInFreshProcess(detailKeys());
    for (qsizetype i = 0; i < qsizetype(persistedLoadOrder.size()); ++i) {
        const Persisted value = persistedLoadOrder.at(size_t(i));
        QCOMPARE(stored.at(i), Settings::key(value) + text);
        QCOMPARE(settings.read(value), Settings::key(value) + text);
    }
}

// Two copies under the same name saving at once: the store stays readable and each key holds
// one of the texts written.
void SettingsTest::twoCopiesAtOnce()
{
    constexpr int saves = 150;
    const auto writer = [](const QString &key, const QString &tag) {
        return startStoreChild({u"write"_s, key, tag, QString::number(saves)});
    };
    const std::unique_ptr<QProcess> writers[]{writer(u"Name"_s, u"first"_s), writer(u"Name"_s, u"second"_s),
                                              writer(u"Phone"_s, u"third"_s)};
    for (const auto &process : writers) {
        QVERIFY(process->waitForFinished(120'000));
        QCOMPARE(process->exitCode(), 0);
    }
    QCOMPARE(storeStatusInFreshProcess(), u"NoError"_s);
    const QStringList values = readInFreshProcess({u"Name"_s, u"Phone"_s});
    const QString last = QString::number(saves - 1);
    QVERIFY2(values.at(0) == u"first" + last || values.at(0) == u"second" + last, qPrintable(values.at(0)));
    // The third copy wrote another key: a save never drops a key it did not write.
    QCOMPARE(values.at(1), u"third" + last);
}

// The store is named after the executable: a copy under another name, in the same folder (on
// Windows, beside the DLLs), keeps settings of its own and sees none of this one's.
void SettingsTest::renamedCopyHasItsOwnStore_data()
{
    QTest::addColumn<QString>("copyName"); // the copy's file name without its extension
    QTest::addColumn<QString>("copyFile");
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const QString extension = self.suffix().isEmpty() ? QString() : u'.' + self.suffix();
    const QString copy = self.completeBaseName() + u" - Copy"_s;
    QTest::newRow("as Windows names a copy") << copy << copy + extension;
    // As a copy kept as cluewick.old.exe: only the last dot starts the extension.
    const QString old = self.completeBaseName() + u".old"_s;
    QTest::newRow("a dot before the extension") << old << old + (extension.isEmpty() ? u".run"_s : extension);
}

void SettingsTest::renamedCopyHasItsOwnStore()
{
    QFETCH(QString, copyName);
    QFETCH(QString, copyFile);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const QString copy = self.dir().filePath(copyFile);
    const auto removeCopy = [&] {
        storeOf(copyName)->clear();
        QFile::remove(copy);
    };
    removeCopy(); // what a run cut short left
    QVERIFY(QFile::copy(self.filePath(), copy));
    const auto removeCopyAtEnd = qScopeGuard(removeCopy);

    QVERIFY(writeAndSave(Persisted::Name, u"this"_s));
    QCOMPARE(storeContentsInFreshProcess(copy), QStringList());

    QCOMPARE(runStoreChildToEnd({u"write"_s, u"Phone"_s, u"copy"_s, u"1"_s}, copy), QStringList());
    QCOMPARE(readInFreshProcess({u"Name"_s, u"Phone"_s}, copy), (QStringList{missingValue, u"copy0"_s}));
    QCOMPARE(storeContents(*storeOf(copyName)), QStringList{u"Settings/Phone=copy0"_s});
    QCOMPARE(Settings().read(Persisted::Phone), QString());
    QCOMPARE(storeContentsInFreshProcess(), QStringList{u"Settings/Name=this"_s});
}

// The addresses built in at configure time, each overridden by its own key of section
// "Addresses", and only there.
void SettingsTest::addresses_data()
{
    QTest::addColumn<QStringList>("stored");   // "Section/Key=value"
    QTest::addColumn<QStringList>("expected"); // anagram service, entry server, home page

    const QString anagramService = buildconfig::anagramService.toString();
    const QString entryServer = buildconfig::entryServer.toString();
    const QString homePage = buildconfig::homePage.toString();
    QTest::newRow("none stored") << QStringList() << QStringList{anagramService, entryServer, homePage};
    QTest::newRow("anagram service") << QStringList{u"Addresses/Anagram Service=solver.example.com"_s}
                                     << QStringList{u"solver.example.com"_s, entryServer, homePage};
    QTest::newRow("entry server") << QStringList{u"Addresses/Entry Server=203.0.113.5:8080"_s}
                                  << QStringList{anagramService, u"203.0.113.5:8080"_s, homePage};
    QTest::newRow("home page") << QStringList{u"Addresses/Home Page=http://cluewick.example.com/"_s}
                               << QStringList{anagramService, entryServer, u"http://cluewick.example.com/"_s};
    QTest::newRow("all three") << QStringList{u"Addresses/Anagram Service=solver.example.com"_s,
                                              u"Addresses/Entry Server=203.0.113.5:8080"_s,
                                              u"Addresses/Home Page=http://cluewick.example.com/"_s}
                               << QStringList{u"solver.example.com"_s, u"203.0.113.5:8080"_s,
                                              u"http://cluewick.example.com/"_s};
    QTest::newRow("in another section") << QStringList{u"Settings/Entry Server=203.0.113.5"_s,
                                                       u"Anagram Service=solver.example.com"_s}
                                        << QStringList{anagramService, entryServer, homePage};
}

void SettingsTest::addresses()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    {
        const auto store = storeOf();
        for (const QString &line : stored)
            store->setValue(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    const Addresses read = Settings().addresses();
    QCOMPARE((QStringList{read.anagramService, read.entryServer, read.homePage}), expected);
    // Read only: the store holds what was put there.
    QCOMPARE(storeContentsInFreshProcess(), [&] {
        QStringList sorted = stored;
        sorted.sort();
        return sorted;
    }());
}

int main(int argc, char *argv[])
{
    return runTestOrStoreChild<SettingsTest, QCoreApplication>(argc, argv);
}

#include "settings_test.moc"
