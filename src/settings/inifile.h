// SPDX-License-Identifier: MIT
#ifndef INIFILE_H
#define INIFILE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <map>

// The store file's form, byte for byte as QSettings reads and writes it on Linux: INI sections,
// keys with %XX and %UXXXX escapes and '\' for '/', values with C escapes, quoting, and unquoted
// commas making a list. The program writes the file itself (so that no save waits for the disk
// on the window's thread) and must read every file QSettings reads, damaged ones included, the
// same way, and write what QSettings writes: keys sorted, sections sorted, "\n" line ends.
class IniFile
{
public:
    // What the file holds for a key, unescaped but not yet turned into a typed value: QSettings
    // decodes "@String(...)", "@@..." and the other "@" forms from this text when it reads it,
    // so keeping the text keeps what QSettings reads, whatever it was.
    struct Value {
        QStringList items; // one text, or a list's items
        bool isList = false;
        friend bool operator==(const Value &, const Value &) = default;
    };
    // Full keys as QSettings names them ("Settings/Total Entries"; a key of [General] has no
    // section) in QSettings' order.
    using Keys = std::map<QString, Value>;

    // Reads what QSettings reads of the bytes: every key it finds, also in a damaged file.
    static IniFile parse(QByteArrayView data);

    // Sets the key to the text, encoded as QSettings stores a string value.
    void setText(const QString &fullKey, const QString &text);

    QByteArray toBytes() const;

private:
    Keys values;
};

#endif // INIFILE_H
