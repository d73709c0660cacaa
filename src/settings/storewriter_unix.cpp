// SPDX-License-Identifier: MIT
#include "storewriter.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A sync waits for this pause in the writes, so that a burst of keys costs one sync ...
constexpr auto quietBeforeSync = 200ms;
// ... but starts no later than this after the first write not yet synced, and so ends within
// 1 s of it while a sync takes up to half a second.
constexpr auto longestWaitBeforeSync = 500ms;
// At exit, a sync under way or due is waited for this long at most.
constexpr auto longestWaitAtExit = 500ms;

// A file descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    explicit operator bool() const { return fd >= 0; }
    int get() const { return fd; }
    // Closes now, reporting the error a deferred write may only show here.
    bool close()
    {
        const int closing = std::exchange(fd, -1);
        return ::close(closing) == 0 || errno == EINTR;
    }

private:
    int fd;
};

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

bool syncPath(const QByteArray &path, int flags)
{
    const Descriptor file(openRetrying(path, flags));
    if (!file)
        return errno == ENOENT; // gone since: nothing of it to put on disk
    return ::fsync(file.get()) == 0;
}

// The file QSettings keeps the store of that name in: $XDG_CONFIG_HOME/Cluewick/<name>.conf.
QString storeFileOf(const QString &applicationName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Cluewick/"
         + applicationName + u".conf";
}

// The bytes of the store as it stands, and the mode its replacement keeps. False when it exists
// but cannot be read or replaced: a read-only store stays as it is.
bool readCurrent(const QByteArray &path, QByteArray &content, mode_t &mode)
{
    const Descriptor file(openRetrying(path, O_RDONLY | O_NONBLOCK));
    if (!file) {
        // Created anew, it holds personal details: its owner's only.
        mode = 0600;
        return errno == ENOENT;
    }
    struct stat status{};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(path.constData(), W_OK) != 0)
        return false;
    mode = status.st_mode & 07777;
    content.resize(qsizetype(status.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(filled + 4096);
        const ssize_t got = ::read(file.get(), content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return true;
}

} // namespace

// The thread that puts written stores on disk, and what it shares with the writer. It outlives
// the writer when a sync at exit takes longer than the writer waits.
struct StoreWriter::Syncer {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> syncFailed; // cleared when the writer goes
    QByteArray file;                  // the store written last, and its folder
    QByteArray folder;
    bool due = false; // a write not yet synced
    bool syncing = false;
    bool stopping = false;
    Clock::time_point firstUnsynced;
    Clock::time_point lastWrite;

    void run();
    void written(const QString &file, const QString &folder);
};

void StoreWriter::Syncer::written(const QString &writtenFile, const QString &writtenFolder)
{
    const std::lock_guard lock(mutex);
    const auto now = Clock::now();
    if (!due)
        firstUnsynced = now;
    lastWrite = now;
    due = true;
    file = QFile::encodeName(writtenFile);
    folder = QFile::encodeName(writtenFolder);
    changed.notify_all();
}

void StoreWriter::Syncer::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return due || stopping; });
        if (!due)
            return;
        while (!stopping) {
            const auto start = std::min(lastWrite + quietBeforeSync, firstUnsynced + longestWaitBeforeSync);
            if (Clock::now() >= start)
                break;
            changed.wait_until(lock, start);
        }
        due = false;
        syncing = true;
        const QByteArray syncedFile = file;
        const QByteArray syncedFolder = folder;
        lock.unlock();
        // The file's data, then the folder's entry that the rename changed.
        const bool synced = syncPath(syncedFile, O_RDONLY) && syncPath(syncedFolder, O_RDONLY | O_DIRECTORY);
        lock.lock();
        syncing = false;
        changed.notify_all();
        if (!synced && syncFailed)
            syncFailed();
    }
}

StoreWriter::StoreWriter(std::function<void()> syncFailed)
    : syncer(std::make_shared<Syncer>())
{
    syncer->syncFailed = std::move(syncFailed);
    std::thread([syncer = syncer] { syncer->run(); }).detach();
}

StoreWriter::~StoreWriter()
{
    std::unique_lock lock(syncer->mutex);
    syncer->syncFailed = nullptr;
    syncer->stopping = true;
    syncer->changed.notify_all();
    syncer->changed.wait_for(lock, longestWaitAtExit, [this] { return !syncer->due && !syncer->syncing; });
}

bool StoreWriter::write(const QString &applicationName, const QString &key, const QString &text)
{
    const QString storeFile = storeFileOf(applicationName);
    const QString folder = QFileInfo(storeFile).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // Every copy of the program locks the folder for the whole of its write, from reading the
    // store to the rename: two copies writing at once both keep their keys. The lock is the
    // folder's, not the file's, because the rename replaces the file; and the kernel lets go of
    // it when its holder dies, so there is never a lock to clean up.
    const Descriptor lock(openRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
    if (!lock)
        return false;
    int locked;
    do
        locked = ::flock(lock.get(), LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;

    // A store that is a symbolic link is written where it points, and stays a link.
    const QFileInfo storeInfo(storeFile);
    const QString target = storeInfo.isSymLink() ? storeInfo.symLinkTarget() : storeFile;
    const QByteArray targetPath = QFile::encodeName(target);
    QByteArray content;
    mode_t mode = 0;
    if (!readCurrent(targetPath, content, mode))
        return false;
    IniFile ini = IniFile::parse(content);
    ini.setText(key, text);

    // The new store under a name of its own beside the old, then renamed over it. The name is
    // always the same: only the lock's holder writes it, and what a killed write left is
    // replaced by the next.
    const QByteArray newPath = targetPath + ".saving";
    ::unlink(newPath.constData());
    Descriptor newFile(openRetrying(newPath, O_WRONLY | O_CREAT | O_EXCL, mode));
    const bool written = newFile && ::fchmod(newFile.get(), mode) == 0 && writeAll(newFile.get(), ini.toBytes())
                      && newFile.close() && ::rename(newPath.constData(), targetPath.constData()) == 0;
    if (!written) {
        ::unlink(newPath.constData());
        return false;
    }
    syncer->written(target, QFileInfo(target).absolutePath());
    return true;
}
