// SPDX-License-Identifier: MIT
#include "storebackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A chain of links longer than this is taken for a loop, as the kernel takes one.
constexpr int longestLinkChain = 40;

// The file at the end of the chain of links from path; empty for a chain that does not end.
QString linkedFile(const QString &path)
{
    QFileInfo file(path);
    for (int hops = 0; file.isSymLink(); ++hops) {
        if (hops == longestLinkChain)
            return {};
        file = QFileInfo(file.symLinkTarget());
    }
    return file.absoluteFilePath();
}

// QSaveFile links its new file as <name>.XXXXXX beside the file before renaming it over the
// file: a kill between the two leaves it behind, holding the viewer's details.
void removeUnfinishedSaves(const QString &file)
{
    const QFileInfo info(file);
    QDir folder = info.absoluteDir();
    const QStringList candidates = folder.entryList({info.fileName() + u".??????"_s},
                                                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        const QStringView suffix = QStringView(name).right(6);
        if (std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            folder.remove(name);
    }
}

// The cause of a failed system call, by its error number.
StoreFailure::Cause causeOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return StoreFailure::Cause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EISDIR:
    case EEXIST: // a file where the folder should be
        return StoreFailure::Cause::NotWritable;
    default:
        return StoreFailure::Cause::Other;
    }
}

} // namespace

struct StoreBackend::State {
    QString storeFile;
    StoreFailure failure;
    // Readable by its owner only; on a memory file system where there is one.
    std::optional<QTemporaryDir> scratchFolder;
    int saves = 0;
    bool unfinishedSavesRemoved = false;

    std::optional<QByteArray> rewritten(const QByteArray &current, const QMap<QString, QString> &changes);
    bool save(const QMap<QString, QString> &changes);
    // Notes the failure of the system call just made, by its error number, and returns false.
    bool failed();
    bool failed(StoreFailure::Cause cause);
};

bool StoreBackend::State::failed()
{
    const int error = errno;
    failure = {causeOf(error), storeFile, error ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
    return false;
}

bool StoreBackend::State::failed(StoreFailure::Cause cause)
{
    failure = {cause, storeFile, {}};
    return false;
}

// The store's bytes with the changes set, as QSettings writes them, or nothing when that could
// not be done whole. QSettings reports no error for a write cut short (a full memory file system,
// the file size limit): what it wrote is read back under a new name, past its file cache, which
// keys on the path, and must hold every key and value it did.
std::optional<QByteArray> StoreBackend::State::rewritten(const QByteArray &current,
                                                         const QMap<QString, QString> &changes)
{
    if (!scratchFolder) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        scratchFolder.emplace((runtime.isEmpty() ? QDir::tempPath() : runtime) + u"/cluewick-XXXXXX"_s);
    }
    if (!scratchFolder->isValid()) {
        failed();
        scratchFolder.reset();
        return std::nullopt;
    }
    ++saves;
    const QString written = scratchFolder->filePath(u"written-"_s + QString::number(saves));
    const QString readBack = scratchFolder->filePath(u"read-back-"_s + QString::number(saves));
    // Each failure is noted before the scratch files go: their removal may set errno again.
    const auto failure = [this] {
        failed();
        return std::nullopt;
    };
    const auto removeScratch = qScopeGuard([&] {
        QFile::remove(written);
        QFile::remove(readBack);
    });
    QFile scratch(written);
    if (!scratch.open(QIODevice::WriteOnly) || scratch.write(current) != current.size() || !scratch.flush())
        return failure();
    scratch.close();

    QSettings writer(written, QSettings::IniFormat);
    for (auto change = changes.cbegin(); change != changes.cend(); ++change)
        writer.setValue(change.key(), change.value());
    writer.sync();
    // A damaged store keeps the FormatError it was read with: not a failed write.
    if (writer.status() == QSettings::AccessError || !QFile::rename(written, readBack))
        return failure();
    const QSettings reader(readBack, QSettings::IniFormat);
    const QStringList keys = writer.allKeys();
    if (reader.allKeys() != keys)
        return failure();
    for (const QString &key : keys) {
        if (reader.value(key) != writer.value(key))
            return failure();
    }
    QFile bytes(readBack);
    if (!bytes.open(QIODevice::ReadOnly))
        return failure();
    return bytes.readAll();
}

StoreBackend::StoreBackend(const QSettings &store)
    : state(std::make_unique<State>())
{
    state->storeFile = store.fileName();
}

StoreBackend::~StoreBackend() = default;

bool StoreBackend::State::save(const QMap<QString, QString> &changes)
{
    if (!QDir().mkpath(QFileInfo(storeFile).absolutePath()))
        return failed();
    // QSettings' own lock: every QSettings on the store, earlier copies of the program among
    // them, takes it for its read and write. A holder that died leaves it stale, and it is taken.
    QLockFile lock(storeFile + u".lock"_s);
    if (!lock.tryLock(storeLockWait)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            return failed(StoreFailure::Cause::LockHeld);
        case QLockFile::PermissionError:
            return failed(StoreFailure::Cause::NotWritable);
        default:
            return failed();
        }
    }
    const QString target = linkedFile(storeFile);
    if (target.isEmpty()) {
        errno = ELOOP;
        return failed();
    }
    if (!unfinishedSavesRemoved) {
        removeUnfinishedSaves(target);
        unfinishedSavesRemoved = true;
    }
    QFile current(target);
    const bool exists = current.exists();
    QByteArray bytes;
    if (exists) {
        if (!current.open(QIODevice::ReadOnly))
            return failed();
        bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return failed();
    }
    errno = 0;
    const std::optional<QByteArray> content = rewritten(bytes, changes);
    if (!content)
        return false; // noted by rewritten()

    // QSaveFile syncs the new file, renames it over the old and keeps the old one's mode; a
    // store made anew holds personal details and is its owner's only. Its commit() closes the
    // file, and an error of that last flush does not stop the rename: the flush comes first.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (!exists && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed();
    if (file.write(*content) != content->size() || !file.flush())
        return failed();
    return file.commit() || failed();
}

bool StoreBackend::save(const QMap<QString, QString> &changes)
{
    return state->save(changes);
}

StoreFailure StoreBackend::failure() const
{
    return state->failure;
}
