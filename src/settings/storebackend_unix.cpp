// SPDX-License-Identifier: MIT
#include "storebackend.h"
#include "storetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// A chain of links longer than this is taken for a loop, as the kernel takes one.
constexpr int longestLinkChain = 40;

// Where QSettings keeps the store of that application name, organisation "Cluewick".
QString storeFileOf(const QString &applicationName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Cluewick/"_s + applicationName
        + u".conf"_s;
}

QString realFolder(const QString &folder)
{
    char *real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real)
        return {};
    const QString path = QFile::decodeName(real);
    std::free(real);
    return path;
}

// The store's file as the system reaches it: each link's text taken against the real folder the
// link lies in, as the kernel takes it (QFileInfo::symLinkTarget cleans ".." by text). The end
// of the chain need not be there yet: a dangling link names the store to be made. Empty for a
// loop, or a folder on the way that cannot be reached, with errno telling which.
QString realStoreFile(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops <= longestLinkChain; ++hops) {
        const QFileInfo name(current);
        const QString folder = realFolder(name.path());
        if (folder.isEmpty())
            return {};
        const QString file = (folder == u"/" ? folder : folder + u'/') + name.fileName();
        char target[PATH_MAX];
        const ssize_t length = ::readlink(QFile::encodeName(file).constData(), target, sizeof target);
        if (length < 0)
            return errno == EINVAL || errno == ENOENT ? file : QString(); // no link: the end
        const QString text = QFile::decodeName(QByteArray(target, length));
        current = text.startsWith(u'/') ? text : folder + u'/' + text;
    }
    errno = ELOOP;
    return {};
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

// Whether the file is there but no regular file: a device, a FIFO, a socket or a folder.
bool isThereButNoRegularFile(const QString &file)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(file).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// A scratch place of the user's own: $XDG_RUNTIME_DIR where it is the user's and writable (after
// `su` it may name another user's folder), else the memory file system every user may write,
// else the temporary folder. A memory file system keeps the scratch file's syncs off the disk.
QString scratchBase()
{
    const auto usable = [](const QString &folder, bool mustBeOwn) {
        struct stat status = {};
        const QByteArray name = QFile::encodeName(folder);
        return !folder.isEmpty() && ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode)
            && (!mustBeOwn || status.st_uid == ::geteuid()) && ::access(name.constData(), W_OK | X_OK) == 0;
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usable(runtime, true))
        return runtime;
    if (usable(u"/dev/shm"_s, false))
        return u"/dev/shm"_s;
    return QDir::tempPath();
}

// The file in a scratch folder that its run holds locked (flock) as long as it lives: the lock
// goes with the process, a kill included, so a folder whose owner file nobody holds is the
// leftover of a run that has ended.
constexpr char ownerFileName[] = "owner";

// Opens the file and takes its lock without waiting; -1 where it is held or cannot be opened.
int lockedOwnerFile(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Scratch folders of the program's runs that were killed, in the scratch place: the user's own
// folders named as it names them that hold an owner file no run holds. Any other folder stays.
void removeScratchOfEndedRuns(const QString &base, const QString &own)
{
    const QStringList names =
        QDir(base).entryList({u"cluewick-??????"_s}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString folder = base + u'/' + name;
        struct stat status = {};
        if (folder == own || ::lstat(QFile::encodeName(folder).constData(), &status) != 0
            || status.st_uid != ::geteuid())
            continue;
        const int owner = lockedOwnerFile(folder + u'/' + QLatin1StringView(ownerFileName), O_RDONLY | O_NOFOLLOW);
        if (owner < 0)
            continue;
        QDir(folder).removeRecursively();
        ::close(owner);
    }
}

} // namespace

struct StoreBackend::State {
    QString storeFile;
    // Readable by its owner only; made again when it has gone.
    std::optional<QTemporaryDir> scratchFolder;
    int ownerFile = -1; // of the scratch folder, held locked
    int saves = 0;

    ~State() { dropScratchFolder(); }
    bool makeScratchFolder();
    void dropScratchFolder();
    std::optional<QByteArray> rewritten(const QByteArray &current, const QMap<QString, StoreChange> &changes);
};

// The owner file is locked under another name and then renamed: it is never seen unlocked. A
// failure leaves errno as the call that failed set it.
bool StoreBackend::State::makeScratchFolder()
{
    if (scratchFolder && QFileInfo(scratchFolder->path()).isDir())
        return true;
    dropScratchFolder();
    const QString base = scratchBase();
    scratchFolder.emplace(base + u"/cluewick-XXXXXX"_s);
    const QString owner = scratchFolder->filePath(QLatin1StringView(ownerFileName));
    if (scratchFolder->isValid()) {
        ownerFile = lockedOwnerFile(owner + u".new"_s, O_WRONLY | O_CREAT | O_EXCL);
        if (ownerFile >= 0 && QFile::rename(owner + u".new"_s, owner)) {
            removeScratchOfEndedRuns(base, scratchFolder->path());
            return true;
        }
    }
    const int error = errno; // the removal may set it again
    dropScratchFolder();
    errno = error;
    return false;
}

void StoreBackend::State::dropScratchFolder()
{
    scratchFolder.reset(); // removed with what it holds
    if (ownerFile >= 0)
        ::close(ownerFile);
    ownerFile = -1;
}

// The store's bytes with the changes set, as QSettings writes them, or nothing when that could
// not be done whole. QSettings reports no error for a write cut short (a full memory file system,
// the file size limit): what it wrote is read back under a new name, past its file cache, which
// keys on the path. It must end a line, hold as many keys as were written, and give this save's
// keys their texts; the other keys are as QSettings keeps them, which may read back otherwise
// (a hand-written list, a value that is no text) and is no failure. A failure leaves errno as the
// call that failed set it, or as it was where no call failed.
std::optional<QByteArray> StoreBackend::State::rewritten(const QByteArray &current,
                                                         const QMap<QString, StoreChange> &changes)
{
    ++saves;
    const QString written = scratchFolder->filePath(u"written-"_s + QString::number(saves));
    const QString readBack = scratchFolder->filePath(u"read-back-"_s + QString::number(saves));
    const auto removeScratch = qScopeGuard([&] {
        const int error = errno; // of a failure, which the removals would set again
        QFile::remove(written);
        QFile::remove(readBack);
        errno = error;
    });
    QFile scratch(written);
    if (!scratch.open(QIODevice::WriteOnly) || scratch.write(current) != current.size() || !scratch.flush())
        return {};
    scratch.close();

    QSettings writer(written, QSettings::IniFormat);
    QMap<QString, QString> set;
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        const QString &key = change.key();
        if (undoesNewerSave(writer, key, *change))
            continue;
        set.insert(key, heldText(change->text));
        writer.setValue(key, set.value(key));
    }
    writer.sync();
    // A damaged store keeps the FormatError it was read with: not a failed write.
    if (writer.status() == QSettings::AccessError || !QFile::rename(written, readBack))
        return {};
    const QSettings reader(readBack, QSettings::IniFormat);
    if (reader.allKeys().size() != writer.allKeys().size())
        return {};
    for (auto key = set.cbegin(); key != set.cend(); ++key) {
        if (storedText(reader.value(key.key())) != key.value())
            return {};
    }
    QFile bytes(readBack);
    if (!bytes.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = bytes.readAll();
    if (bytes.error() != QFileDevice::NoError || (!content.isEmpty() && !content.endsWith('\n')))
        return {};
    return content;
}

StoreBackend::StoreBackend(const QString &applicationName)
    : state(std::make_unique<State>())
{
    state->storeFile = storeFileOf(applicationName);
    // A write past the file size limit then fails as on a full disk, rather than end the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

StoreBackend::~StoreBackend() = default;

bool StoreBackend::readable(const QString &applicationName)
{
    const QFileInfo store(storeFileOf(applicationName));
    return !store.exists() || store.isFile();
}

std::optional<StoreFailure> StoreBackend::save(const QMap<QString, StoreChange> &changes)
{
    QString file = state->storeFile;
    const auto failure = [&](StoreFailure::Cause cause) { return StoreFailure{cause, file, {}}; };
    // The failure of the system call just made, by its error number.
    const auto failed = [&] {
        const int error = errno;
        return StoreFailure{causeOf(error), file, error ? QString::fromLocal8Bit(std::strerror(error)) : QString()};
    };
    if (!QDir().mkpath(QFileInfo(state->storeFile).absolutePath()))
        return failed();
    // Refused before the lock too, whose file costs a sync: a link to /dev/null is tried again
    // every few seconds for nothing.
    if (const QString before = realStoreFile(state->storeFile); !before.isEmpty() && isThereButNoRegularFile(before)) {
        file = before;
        return failure(StoreFailure::Cause::NotWritable);
    }
    // QSettings' own lock: every QSettings on the store, earlier copies of the program among
    // them, takes it for its read and write. A holder that died leaves it stale, and it is taken.
    QLockFile lock(state->storeFile + u".lock"_s);
    if (!lock.tryLock(storeLockWait)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            return failure(StoreFailure::Cause::LockNotTaken);
        case QLockFile::PermissionError:
            return failure(StoreFailure::Cause::NotWritable);
        default:
            return failed();
        }
    }
    const QString real = realStoreFile(state->storeFile);
    if (real.isEmpty())
        return failed(); // told under the store's own name
    file = real;
    // Only a regular file is replaced: a link to /dev/null, a FIFO or a folder stays as it is.
    if (isThereButNoRegularFile(file))
        return failure(StoreFailure::Cause::NotWritable);
    struct stat status = {};
    const bool exists = ::lstat(QFile::encodeName(file).constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        return failed();
    QByteArray bytes;
    if (exists) {
        QFile current(file);
        if (!current.open(QIODevice::ReadOnly))
            return failed();
        bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return failed();
    }
    if (!state->makeScratchFolder())
        return failed();
    // A rewrite cut short with no call failing is told without the system's words.
    errno = 0;
    const std::optional<QByteArray> content = state->rewritten(bytes, changes);
    if (!content)
        return failed();

    // QSaveFile syncs the new file, renames it over the old and keeps the old one's mode; a
    // store made anew holds personal details and is its owner's only. Its commit() closes the
    // file, and an error of that last flush does not stop the rename: the flush comes first.
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly))
        return failed();
    if (!exists && !saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed();
    if (saved.write(*content) != content->size() || !saved.flush() || !saved.commit())
        return failed();
    return {};
}
