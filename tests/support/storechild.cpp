// SPDX-License-Identifier: MIT
#include "storechild.h"

#include "settings/storebackend.h"

#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QString toHexUtf8(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

QString fromHexUtf8(const QString &hex)
{
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

// Runs one command in the child and returns its exit code: 0 when done, 1 when a save failed, 2
// for an unknown command. A save still running after a minute ends the process with 3.
int runCommand(const QStringList &arguments)
{
    QTextStream out(stdout);
    const QString command = arguments.value(0);
    if (command == u"read") {
        Settings settings;
        // QSettings would wait for ever on a FIFO: a store that is no file holds no key.
        const auto store = StoreBackend::readable(Settings::applicationName()) ? storeOf() : nullptr;
        for (const QString &key : arguments.mid(1)) {
            const bool present = store && store->contains(u"Settings/"_s + key);
            // Presence comes from the raw store because Settings::read gives the value when
            // missing: an absent Total Entries prints "-", not the hex of 15. A present but empty
            // text prints a bare "=", which keeps its line from being dropped as empty by the
            // parent.
            out << (present ? u'=' + toHexUtf8(settings.read(persistedNamed(key))) : u"-"_s) << '\n';
        }
        return 0;
    }
    if (command == u"addresses") {
        const Settings settings;
        const Addresses addresses = settings.addresses();
        for (const QString &text :
             {addresses.anagramService, addresses.entryServer, addresses.homePage, settings.wordList()})
            out << '=' << toHexUtf8(text) << '\n';
        return 0;
    }
    if (command == u"contents") {
        for (const QString &line : storeContents(*storeOf()))
            out << toHexUtf8(line) << '\n';
        return 0;
    }
    if (command == u"status") {
        const auto store = storeOf();
        store->allKeys();
        out << QVariant::fromValue(store->status()).toString() << '\n';
        return 0;
    }
    if (command == u"write" || command == u"load") {
        Settings settings;
        // Writes back each value as read, in load order; the count below is then 0, so control
        // goes straight on to finishSaving.
        if (command == u"load") {
            for (const Persisted value : persistedLoadOrder)
                settings.write(value, settings.read(value));
        }
        // A missing or malformed count gives 0 and writes nothing. With tag "first" and count 150
        // the texts run from first0 to first149, so the last one is what a test looks for.
        const int count = command == u"write" ? arguments.value(3).toInt() : 0;
        for (int i = 0; i < count; ++i) {
            // At a typist's quickest, so that the saves of copies writing at once interleave.
            if (i > 0)
                QThread::msleep(2);
            settings.write(persistedNamed(arguments.value(1)), arguments.value(2) + QString::number(i));
        }
        switch (settings.finishSaving(std::chrono::minutes(1))) {
        case Settings::SavingEnd::Saved:
            return 0;
        case Settings::SavingEnd::NotSaved:
            return 1;
        case Settings::SavingEnd::StillSaving:
            // Ends the process at once, without running the destructors of settings or out.
            std::_Exit(3);
        }
    }
    if (command == u"qsettings-write") {
        const auto store = storeOf();
        store->setValue(u"Settings/"_s + arguments.value(1), arguments.value(2));
        // Syncing first makes a failed write show in the status that decides the exit code.
        store->sync();
        return store->status() == QSettings::NoError ? 0 : 1;
    }
    return 2;
}

} // namespace

int runStoreChild(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Drops the program's path and "--child", leaving the command at index 0.
    return runCommand(application.arguments().mid(2));
}

void startWithDefaultSignals(QProcess &process)
{
#ifndef Q_OS_WIN
    // Runs in the child before the program is loaded. An ignored signal stays ignored across exec,
    // so without this the child would inherit the test's handling of SIGXFSZ.
    process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
#else
    Q_UNUSED(process);
#endif
}

// Returns without waiting for the child. The caller must keep the process until it has finished,
// since destroying a QProcess kills one still running.
std::unique_ptr<QProcess> startStoreChild(const QStringList &arguments, const QProcessEnvironment &environment,
                                          const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    startWithDefaultSignals(*process);
    process->start(program, QStringList{u"--child"_s} + arguments);
    return process;
}

QString killShim()
{
    return qEnvironmentVariable("CLUEWICK_KILLSHIM");
}

std::unique_ptr<QProcess> startKillShimChild(const QStringList &arguments, KillShimAction action,
                                             const QString &arrivals, InheritedPreloads preloads)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Libraries listed earlier are searched first: a kept shim that also defines fdatasync gets
    // the call before this one and passes it on through RTLD_NEXT.
    environment.insert(u"LD_PRELOAD"_s,
                       preloads == InheritedPreloads::Kept ? qEnvironmentVariable("LD_PRELOAD") + u' ' + killShim()
                                                           : killShim());
    environment.insert(action == KillShimAction::Stop ? u"CLUEWICK_STOP_AT"_s : u"CLUEWICK_KILL_AT"_s, arrivals);
    return startStoreChild(arguments, environment);
}

// Aborts the whole test if the child takes over 60 seconds, crashes or exits with anything but 0.
// Empty lines are dropped, so a command has to mark an empty value itself.
QStringList runStoreChildToEnd(const QStringList &arguments, const QString &program)
{
    const auto process = startStoreChild(arguments, QProcessEnvironment::systemEnvironment(), program);
    if (!process->waitForFinished(60'000) || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        qFatal("child %s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
               process->readAllStandardError().constData());
    // Windows' C runtime ends the child's lines with "\r\n".
    return QString::fromLatin1(process->readAllStandardOutput()).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
}

QStringList readInFreshProcess(const QStringList &keys, const QString &program)
{
    QStringList values;
    for (const QString &line : runStoreChildToEnd(QStringList{u"read"_s} + keys, program))
        values.append(line == u"-" ? missingValue : fromHexUtf8(line.mid(1)));
    return values;
}

// Sorted, so that comparisons don't depend on the order in which the store lists its keys.
QStringList storeContents(const QSettings &store)
{
    QStringList contents;
    for (const QString &key : store.allKeys())
        contents.append(key + u'=' + store.value(key).toString());
    contents.sort();
    return contents;
}

QStringList addressesInFreshProcess()
{
    QStringList texts;
    for (const QString &line : runStoreChildToEnd({u"addresses"_s}))
        texts.append(fromHexUtf8(line.mid(1)));
    return texts;
}

QStringList storeContentsInFreshProcess(const QString &program)
{
    QStringList contents;
    for (const QString &line : runStoreChildToEnd({u"contents"_s}, program))
        contents.append(fromHexUtf8(line));
    return contents;
}

QString storeStatusInFreshProcess()
{
    return runStoreChildToEnd({u"status"_s}).value(0);
}

Persisted persistedNamed(const QString &key)
{
    for (const Persisted value : persistedLoadOrder) {
        if (Settings::key(value) == key)
            return value;
    }
    qFatal("no value of the store is named %s", qPrintable(key));
}

// Follows the load order, so index i here matches persistedLoadOrder.at(i).
QStringList detailKeys()
{
    QStringList keys;
    for (const Persisted value : persistedLoadOrder)
        keys.append(Settings::key(value));
    return keys;
}

bool writeAndSave(Persisted value, const QString &text)
{
    Settings settings;
    settings.write(value, text);
    return settings.finishSaving(std::chrono::minutes(1)) == Settings::SavingEnd::Saved;
}

void clearStore()
{
    // The temporary QSettings is destroyed at the end of this statement, which writes the clearing
    // out.
    storeOf()->clear();
}

std::unique_ptr<QSettings> storeOf(const QString &applicationName)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, applicationName);
}
