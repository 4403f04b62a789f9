#include "core/fileclaim.h"

#include "core/kverror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A lock file that names nobody was left by a copy killed (or a power cut) as it was made; one
// younger than this may still be being written.
constexpr qint64 kUnnamedAgeSecs = 10;

// The byte a copy locks to claim a file: far past any data a project holds (where a file
// system's locks bar reads and writes, the database's own reads and writes never meet it), and
// apart from the bytes the database locks from 1 GiB on, whose locks it would otherwise meet.
constexpr off_t kFileClaimByte = off_t(1) << 40;

bool writableFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool diskFull(const QString& folder)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_bavail == 0 || fs.f_favail == 0);
}

struct Holder {
    bool named = false;
    qint64 pid = 0;
    QString host;
    QString user;
    QDateTime since;
    bool Here() const { return host.isEmpty() || host == QSysInfo::machineHostName(); }
    // A claim whose holder is gone: its process ended on this machine, or it was left unnamed.
    bool Dead() const
    {
        if (named)
            return Here() && !ProcessRuns(pid);
        return since.isValid() && since.secsTo(QDateTime::currentDateTime()) > kUnnamedAgeSecs;
    }
};

Holder holderOf(const QLockFile& lock, const QString& lockPath)
{
    Holder holder;
    QString application;
    holder.named = lock.getLockInfo(&holder.pid, &holder.host, &application);
    const QFileInfo info(lockPath);
    holder.user = info.owner();
    holder.since = info.lastModified();
    return holder;
}

KvError heldBy(const Holder& holder, const QString& path, const QString& lockPath)
{
    QString why = QStringLiteral("It is held by another copy of Korvan Pro");
    if (holder.named) {
        why += QStringLiteral(" (user %1 on %2, process %3)")
                   .arg(holder.user.isEmpty() ? QStringLiteral("unknown") : holder.user, holder.host)
                   .arg(holder.pid);
        if (holder.since.isValid())
            why += QStringLiteral(" since ") + holder.since.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    }
    why += QStringLiteral(": try again when it has finished with it.");
    // Whether a copy on another machine still runs cannot be checked from here: the user can.
    if (holder.named && !holder.Here())
        why += QStringLiteral("  If that copy has ended (its computer was switched off), delete the lock file '%1' "
                              "and open it again.")
                   .arg(QDir::toNativeSeparators(lockPath));
    return FileInUseError(path, why);
}

// The lock at `lockPath`, or none where no claim can be made there; raises what refuses the
// claim (another copy holds it, or it cannot be written).
std::unique_ptr<QLockFile> takeLock(const QString& lockPath, const QString& path, FileClaim::Rule rule)
{
    // Only a lock file (or nothing) is read as a claim: what else stands in its place is no
    // copy of the program, and a pipe would hold the read for ever.
    const QFileInfo there(lockPath);
    if (there.isSymLink() || (there.exists() && !there.isFile()))
        return nullptr;
    const QString folder = there.absolutePath();
    auto lock = std::make_unique<QLockFile>(lockPath);
    // No age limit: a copy may keep a project open for days. Only a holder that is gone lets go.
    lock->setStaleLockTime(0);
    for (bool first = true;; first = false) {
        if (lock->tryLock(0))
            return lock;
        if (lock->error() == QLockFile::PermissionError)
            return nullptr;
        if (lock->error() != QLockFile::LockFailedError) {
            if (!writableFolder(folder) || rule == FileClaim::Rule::Program)
                return nullptr;
            if (diskFull(folder))
                throw KvError(KvErr::DiskFull);
            throw KvError(KvErr::PathFileAccess, {},
                          QStringLiteral("Couldn't write the lock file '%1' that keeps '%2' from other copies of "
                                         "Korvan Pro.")
                              .arg(QDir::toNativeSeparators(lockPath), QDir::toNativeSeparators(path)));
        }
        const Holder holder = holderOf(*lock, lockPath);
        if (!holder.Dead())
            throw heldBy(holder, path, lockPath);
        if (first) {
            // One remover at a time: another copy taking over the same claim would otherwise
            // remove the lock that copy made a moment ago.
            QLockFile removing(lockPath + QStringLiteral(".rmlock"));
            if (removing.tryLock(0) && holderOf(*lock, lockPath).Dead())
                lock->removeStaleLockFile();
            continue;
        }
        // Its holder is gone but it stays (another user's, in a folder where only the owner
        // of a file may remove it): it keeps nobody out.
        return nullptr;
    }
}

} // namespace

FileClaim::FileClaim(Rule rule)
    : m_rule(rule)
{
}

FileClaim::~FileClaim()
{
    releaseFile();
}

QString FileClaim::LockPath(const QString& path)
{
    // One name for the file however it is reached: through its links, or (a file not made
    // yet) through the links of its folder.
    const QFileInfo file(path);
    QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        canonical = (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
    }
    const QFileInfo named(canonical);
    return named.absolutePath() + QStringLiteral("/.") + named.fileName() + QStringLiteral(".lock");
}

QString FileClaim::ProgramLockPath(QString folder)
{
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("korvan.lock"));
}

void FileClaim::Take(const QString& path)
{
    if (m_path != path || !m_byName) {
        Release();
        m_byName = takeLock(LockPath(path), path, m_rule);
        m_path = path;
    }
    try {
        claimFile(path);
    } catch (...) {
        Release();
        throw;
    }
}

// The file is claimed by a lock on one of its bytes, which every name of the file (each hard
// link, wherever it lies) meets. The lock belongs to this open file, not to the process: the
// database's own closes of the file never end it, and it ends with the process however that
// ends, so it is never left behind. On a network share its server keeps it, where the share
// forwards locks; the lock file beside the name holds there in any case.
void FileClaim::claimFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat now {};
    const bool there = ::stat(native.constData(), &now) == 0 && S_ISREG(now.st_mode);
    if (m_file >= 0) {
        struct stat held {};
        if (there && ::fstat(m_file, &held) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return;
        releaseFile(); // the file claimed was replaced (or removed) since
    }
    if (!there)
        return;
    // Only a file this user may write is claimed: a copy that cannot write it changes nothing
    // in it, and no open is refused that needs no claim.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat opened {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kFileClaimByte;
    lock.l_len = 1;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        m_file = fd;
        return;
    }
    const int why = errno;
    struct flock holder = lock;
    const bool byProgram = ::fcntl(fd, F_OFD_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0;
    ::close(fd);
    // A file system without such locks gives no claim; nor does another program's lock over the
    // byte (a lock of a process, where a copy's belongs to its open file), which the database's
    // own locks meet.
    if ((why != EAGAIN && why != EACCES) || byProgram)
        return;
    // Its name's lock file was free (this copy holds it), so the copy that holds the file came
    // by another of its names.
    throw FileInUseError(path, m_byName ? QStringLiteral("It is held by another copy of Korvan Pro through another "
                                                         "name of the same file: try again when it has finished with "
                                                         "it.")
                                        : QStringLiteral("It is held by another copy of Korvan Pro: try again when it "
                                                         "has finished with it."));
}

void FileClaim::releaseFile()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

bool FileClaim::TakeLock(const QString& lockPath)
{
    if (Held())
        return true;
    try {
        m_byName = takeLock(lockPath, lockPath, m_rule);
    } catch (const KvError& e) {
        if (e.number() == KvErr::FileInUse)
            return false;
        throw;
    }
    return true;
}

void FileClaim::Release()
{
    releaseFile();
    m_byName.reset();
    m_path.clear();
}

bool FileClaim::Held() const
{
    return (m_byName && m_byName->isLocked()) || m_file >= 0;
}

KvError FileInUseError(const QString& path, const QString& why)
{
    return KvError(KvErr::FileInUse, {},
                   ErrorCatalogue::Description(KvErr::FileInUse).replace(u'|', QDir::toNativeSeparators(path))
                       + QStringLiteral("  ") + why);
}

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return pid == qint64(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
