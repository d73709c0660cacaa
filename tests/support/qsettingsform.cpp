// SPDX-License-Identifier: MIT
#include "qsettingsform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

QString freshPath()
{
    static std::atomic<int> counter;
    static const QString folder = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
    // The process id keeps concurrent test processes apart and the counter separates calls within
    // one: process 4711 gets cluewick-form-4711-0.conf, then cluewick-form-4711-1.conf.
    return folder + u"/cluewick-form-%1-%2.conf"_s.arg(QCoreApplication::applicationPid()).arg(counter++);
}

} // namespace

std::map<QString, QVariant> readThroughQSettings(const QByteArray &bytes)
{
    const QString path = freshPath();
    {
        // The block ends before QSettings opens the path, because closing the file is what flushes
        // its buffered bytes.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    std::map<QString, QVariant> values;
    {
        const QSettings store(path, QSettings::IniFormat);
        // Keys come with their section in front, so Name under [Settings] is listed as
        // "Settings/Name".
        for (const QString &key : store.allKeys())
            values[key] = store.value(key);
    }
    QFile::remove(path);
    return values;
}

QByteArray writtenByQSettings(const QString &key, const QString &text)
{
    const QString path = freshPath();
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(key, text);
        // Forces the write now, so that status() reports its outcome; left to the destructor, a
        // failure would go unseen.
        store.sync();
        if (store.status() != QSettings::NoError)
            qFatal("QSettings could not write %s", qPrintable(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    // Opened without QIODevice::Text, so line endings arrive exactly as stored.
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}
