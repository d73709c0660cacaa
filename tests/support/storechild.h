// SPDX-License-Identifier: MIT
#ifndef STORECHILD_H
#define STORECHILD_H

#include "settings/settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <memory>

// A test reads the settings store back through another run of an executable: its own, which has
// the same application name, or a renamed copy. Only a fresh process shows what is stored, past
// QSettings' per-process cache. Started with --child, a test executable runs one command:
//   --child read KEY...      prints each value of section "Settings" as "=" and hex UTF-8, "-" when missing
//   --child addresses        prints the three addresses and the word list as "=" and hex UTF-8
//   --child contents         prints each line of storeContents() as hex UTF-8
//   --child status           prints QSettings' status after reading the store, by its name
//   --child write KEY TAG N  writes TAG0 .. TAG(N-1) under KEY of section "Settings", 2 ms apart,
//                            and ends once they are saved (0) or their save failed (1), or (3) once
//                            a save has run a minute without ending
//   --child load             writes each value back as read, as the window's load does, and ends once
//                            that is saved (0) or its save failed (1)
//   --child qsettings-write KEY TEXT  writes TEXT under KEY of section "Settings" as Cluewick 1.0
//                            did, through QSettings, and syncs
int runStoreChild(int argc, char *argv[]);

// The main() of a test that starts such children: as QTEST_MAIN, or the child's command.
template<typename TestObject, typename Application>
int runTestOrStoreChild(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runStoreChild(argc, argv);
    Application application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

// Has the process start its program with the signals at their defaults, as a viewer's shell
// starts it: an ignored signal stays ignored across exec, and this process's own store ignores
// SIGXFSZ, so a child would otherwise never show whether the program ignores it itself.
void startWithDefaultSignals(QProcess &process);

// A child of this executable (or of program) with the signals at their defaults.
std::unique_ptr<QProcess>
startStoreChild(const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                const QString &program = QCoreApplication::applicationFilePath());

// The kill shim (tests/support/killshim.c), as CLUEWICK_KILLSHIM names it in the normal build's
// tests; empty where nothing names it, and a test that needs it skips with needsKillShim.
QString killShim();
inline constexpr char needsKillShim[] =
    "needs the kill shim, named by CLUEWICK_KILLSHIM (set in the normal build's tests)";

// What the kill shim does to its child at the arrivals it is given: stops it (SIGSTOP) or kills
// it (SIGKILL).
enum class KillShimAction { Stop, Kill };

// Whether the child also has the shims preloaded into this process (LD_PRELOAD), before the kill
// shim, or the kill shim alone.
enum class InheritedPreloads { Dropped, Kept };

// A child of this executable, as startStoreChild's, with the kill shim preloaded, which acts at the
// arrivals named as the shim reads them ("before-rename:1").
std::unique_ptr<QProcess> startKillShimChild(const QStringList &arguments, KillShimAction action,
                                             const QString &arrivals,
                                             InheritedPreloads preloads = InheritedPreloads::Dropped);

// The child's output lines; a child that fails or does not end within a minute ends the test run.
QStringList runStoreChildToEnd(const QStringList &arguments,
                               const QString &program = QCoreApplication::applicationFilePath());

// What a fresh process of program reads for the keys of section "Settings": missingValue for a
// missing key.
inline const QString missingValue = QString::fromUtf16(u"<missing>");
QStringList readInFreshProcess(const QStringList &keys,
                               const QString &program = QCoreApplication::applicationFilePath());

// The anagram service, the entry server, the home page and the word list, as a fresh process of
// this executable reads them.
QStringList addressesInFreshProcess();

// Every key of the store with its value, "Section/Key=value", sorted: as this QSettings object
// reads them, or as a fresh process of program does.
QStringList storeContents(const QSettings &store);
QStringList storeContentsInFreshProcess(const QString &program = QCoreApplication::applicationFilePath());

// QSettings' status after a fresh process has read the store: "NoError", "AccessError" or
// "FormatError".
QString storeStatusInFreshProcess();

// Writes the text through a Settings of its own and waits for its save; false if it failed.
bool writeAndSave(Persisted value, const QString &text);

// The store of the executable of that name (without folder and extension), as the program has it.
std::unique_ptr<QSettings> storeOf(const QString &applicationName = Settings::applicationName());

// Empties this executable's store.
void clearStore();

// The value of section "Settings" the store keeps under the key; no such value ends the test run.
Persisted persistedNamed(const QString &key);

// The keys of section "Settings", in the order the store loads them.
QStringList detailKeys();

#endif // STORECHILD_H
