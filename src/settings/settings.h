// SPDX-License-Identifier: MIT
#ifndef SETTINGS_H
#define SETTINGS_H

#include "storewriter.h"

#include "common/persisted.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QSettings;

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
// temporary folder before the first access. Read through QSettings; written by StoreWriter,
// in the form QSettings writes, without waiting for the disk.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);

    // The running executable's file name without folder and extension, taken afresh each
    // time: a copy of the program under another name has settings of its own.
    static QString applicationName();

    // The value's key in section "Settings", as the store names it.
    static QString key(Persisted value);

    // The value's text when its key is missing: 15 entries, 5 seconds, and empty details.
    static QString whenMissing(Persisted value);

    Addresses addresses() const;

    // The stored text, also when it is empty, or the value's text when missing if its key is
    // not in the store. A store that cannot be read or is damaged gives what can be read of it.
    QString read(Persisted value) const;

    // Stores the text under the value's key: a reader of the store sees it once this returns,
    // and it reaches the disk within a second. False if the store could not be written.
    bool write(Persisted value, const QString &text);

    // The word list the offline anagrams come from: section "Word Finder", key "Word List",
    // built in at configure time. Read only. A relative path is taken from the program's
    // folder, where the Windows build installs its list.
    QString wordList() const;

Q_SIGNALS:
    // A write that returned true could not be put on disk after all.
    void syncFailed();

private:
    static std::unique_ptr<QSettings> store();

    StoreWriter writer;
};

#endif // SETTINGS_H
