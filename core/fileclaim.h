// A claim that every copy of the program sees, whoever runs it (another session, another user on
// a shared folder): a lock file names the process, host and user that hold it. One copy holds a
// claim at a time; a claim left by a process that ended (killed, or its machine restarted) is no
// claim and is taken over. Claims a file (a project, an import's target) and the program itself
// (one copy per user).
#pragma once

#include "core/kverror.h"

#include <QString>
#include <memory>

class QLockFile;

class FileClaim {
public:
    // What a claim that cannot be written means. A file's claim is then refused (a full disk):
    // the copy that went on without one could be overwritten by another's close. The program's
    // own claim lets it start: it only spares the user a second window.
    enum class Rule { File, Program };

    explicit FileClaim(Rule rule = Rule::File);
    ~FileClaim();
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // Claims `path` by each of its names (through its links, and the file itself, so that every
    // hard link shares one claim wherever it lies), letting go of what this object held; taken
    // again for the same path (a file made or replaced since), the claim moves to the file that
    // is there now. Raises KvError 3045, naming the holder (or saying that it holds the file by
    // another name), while another copy (or another claim of this one) holds it, and 3026 when
    // the claim cannot be written on a full disk. Where no lock file can be made at all (a
    // folder that cannot be written, which takes no change from anyone either), or where only a
    // dead claim that cannot be removed (another user's in a shared folder) or no file at all is
    // in its place, nothing is claimed by the name and nothing raised.
    void Take(const QString& path);
    // A claim on the lock file `lockPath` itself (the program's, one copy per user): false while
    // another copy holds it; raises, for a file's rule, what keeps the claim from being written.
    bool TakeLock(const QString& lockPath);
    void Release();
    bool Held() const;

    // The lock file that claims `path` by its name: beside it, hidden, its name and ".lock".
    static QString LockPath(const QString& path);
    // The program's lock file in `folder` (empty: the user's runtime folder).
    static QString ProgramLockPath(QString folder = {});

private:
    void claimFile(const QString& path);
    void releaseFile();

    Rule m_rule;
    QString m_path;
    std::unique_ptr<QLockFile> m_byName;
    // The file itself, open with a lock on it that ends with the process (-1: none claimed).
    int m_file = -1;
};

// The error of a file that another holder uses right now: 3045, "Couldn't use '<path>'; file
// already in use.  " and `why` (who holds it, and what the user can do).
KvError FileInUseError(const QString& path, const QString& why);

// True while the process `pid` exists (this one, or another user's that this one may not
// signal): its lock and temporary files are still in use.
bool ProcessRuns(qint64 pid);
