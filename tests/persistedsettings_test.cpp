// SPDX-License-Identifier: MIT
#include "storechild.h"
#include "windowtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The window's side of the store: what it loads at start and what each change writes, as a
// fresh process reads the store. The file store's faults are in persistedsettings_file_test.
class PersistedSettingsTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void firstStart();
    void everyKeystrokeIsWritten();
    void clearedTotalComesBackEmpty();
    void textComesBackAsTyped();

private:
    QLineEdit *box(const QString &name) const { return control<QLineEdit>(name); }
};

namespace {

const QStringList detailBoxes{u"txtName"_s, u"txtPhone"_s, u"txtEMail"_s, u"txtTotalEntries"_s, u"txtEntryDelay"_s};

} // namespace

// Each test starts from an empty store.
void PersistedSettingsTest::cleanup()
{
    WindowTest::cleanup();
    clearStore();
}

void PersistedSettingsTest::firstStart()
{
    const QStringList expected{{}, {}, {}, u"15"_s, u"5"_s};
    for (int i = 0; i < detailBoxes.size(); ++i)
        QCOMPARE(box(detailBoxes.at(i))->text(), expected.at(i));

    QTest::keyClicks(box(u"txtPhone"_s), u"0"_s);
    QTRY_COMPARE(storeContentsInFreshProcess(), QStringList{u"Settings/Phone=0"_s});
}

void PersistedSettingsTest::everyKeystrokeIsWritten()
{
    QLineEdit *name = box(u"txtName"_s);
    name->setFocus();
    const QString typed = u"Ann-S"_s;
    for (int i = 1; i <= typed.size(); ++i) {
        QTest::keyClick(name, typed.at(i - 1).toLatin1());
        QTRY_COMPARE(readInFreshProcess({u"Name"_s}), QStringList{typed.left(i)});
    }
    for (int i = typed.size() - 1; i >= 0; --i) {
        QTest::keyClick(name, Qt::Key_Backspace);
        QTRY_COMPARE(readInFreshProcess({u"Name"_s}), QStringList{typed.left(i)});
    }
    QCOMPARE(storeContentsInFreshProcess(), QStringList{u"Settings/Name="_s});
}

void PersistedSettingsTest::clearedTotalComesBackEmpty()
{
    QLineEdit *total = box(u"txtTotalEntries"_s);
    total->selectAll();
    QTest::keyClick(total, Qt::Key_Delete);
    QTRY_COMPARE(readInFreshProcess({u"Total Entries"_s}), QStringList{QString()});

    QVERIFY(openWindow()); // the next start
    QCOMPARE(box(u"txtTotalEntries"_s)->text(), QString());
    QCOMPARE(box(u"txtEntryDelay"_s)->text(), u"5"_s);
}

void PersistedSettingsTest::textComesBackAsTyped()
{
    const QString text = u"  a;b,=#\"\\ é \t"_s;
    for (const QString &name : detailBoxes)
        box(name)->setText(name + text);

    QVERIFY(openWindow()); // the next start
    for (const QString &name : detailBoxes)
        QCOMPARE(box(name)->text(), name + text);
    // Letters typed for the word finder are not kept.
    QCOMPARE(box(u"txtWord"_s)->text(), QString());
}

int main(int argc, char *argv[])
{
    return runTestOrStoreChild<PersistedSettingsTest, QApplication>(argc, argv);
}

#include "persistedsettings_test.moc"
