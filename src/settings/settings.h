// SPDX-License-Identifier: MIT
#ifndef SETTINGS_H
#define SETTINGS_H

#include "common/persisted.h"
#include "settings/storefailure.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>

class QEventLoop;
class QThread;
class QTimer;
class StoreSaver;

// The addresses the program opens. Built in at configure time; a viewer may override each in
// the store, section "Addresses".
struct Addresses {
    QString anagramService; // host of the anagram solver, optionally with :port
    QString entryServer;    // numeric host of the entry server, optionally with :port
    QString homePage;       // full address beginning with http://
};

// The values of section "Settings", in the order they are loaded at start-up.
inline constexpr std::array<Persisted, 5> persistedLoadOrder{Persisted::Name, Persisted::Phone, Persisted::EMail,
                                                             Persisted::TotalEntries, Persisted::EntryDelay};

// The one owner of every access to the per-user settings store: QSettings' native form,
// organisation "Cluewick", application name the running executable's base name. On Linux the
// store is $XDG_CONFIG_HOME/Cluewick/<name>.conf, so tests point XDG_CONFIG_HOME at a
// temporary folder before the first access.
//
// The store is read once, when the object is made; every change is then handed to a thread of
// the store's own, which saves it (StoreSaver), so that the caller never waits for the disk.
class Settings : public QObject
{
    Q_OBJECT

public:
    // Reads the whole store: the five values, the addresses and the word list.
    explicit Settings(QObject *parent = nullptr);
    // Saving goes on without the object for what was handed over; it never waits.
    ~Settings() override;

    // The running executable's file name without folder and extension: a copy of the program
    // under another name has settings of its own.
    static QString applicationName();

    // The value's key in section "Settings", as the store names it.
    static QString key(Persisted value);

    // The value's text when its key is missing: the run settings' first texts, empty details.
    static QString whenMissing(Persisted value);

    Addresses addresses() const;

    // The text read at start or written since, also when it is empty, or the value's text when
    // missing if its key was not in the store. A store that cannot be read or is damaged gives
    // what can be read of it.
    QString read(Persisted value) const;

    // Hands the text over to be stored under the value's key, and returns at once. Until the
    // value has been changed, a write of the text read at start is the load's write-back, which
    // never undoes a newer text another copy has saved since.
    void write(Persisted value, const QString &text);

    // The word list the offline anagrams come from: section "Word Finder", key "Word List",
    // built in at configure time. Read only. A relative path is taken from the program's
    // folder, where the Windows build installs its list.
    QString wordList() const;

    enum class SavingEnd {
        Saved,      // every change handed over is in the store
        NotSaved,   // the last save failed or its wait for the lock gave up
        StillSaving // a save was still under way when the time was up
    };
    // Takes no more changes and runs the caller's event loop until the changes handed over are
    // saved, or their save failed, or one save has run for the limit without ending: at most
    // one wait for the store's lock.
    // StillSaving leaves a thread inside a save: the process must then end without tearing
    // down what that thread uses (std::_Exit).
    SavingEnd finishSaving(std::chrono::milliseconds limit);

Q_SIGNALS:
    // A save failed: told once, and again once a save has gone in since; on the object's
    // thread, never while finishing.
    void notSaved(const StoreFailure &failure);

private:
    std::array<QString, 5> values;
    std::array<QString, 5> loaded; // as read at start
    std::array<bool, 5> changedSinceStart{};
    Addresses addresses_;
    QString wordList_;
    StoreSaver *saver;
    QThread *saverThread = nullptr; // started at the first change
    bool finishing = false;
    SavingEnd savingEnd = SavingEnd::StillSaving; // until the saver has told its end
    QEventLoop *endWait = nullptr;                // finishSaving's, while it waits for the saver's end
    QTimer *endWaitLimit = nullptr;               // ends that wait once a save has run the limit
};

#endif // SETTINGS_H
