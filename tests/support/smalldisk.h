// A small file system of its own (tmpfs) on a folder while a SmallDisk lives, for what the
// operating system does when a disk fills up, to every kind of file. Mounting takes the
// superuser: Mounted() tells whether the disk could be made.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder), m_where(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    // A file "fill" takes all the room there is left; Unfill gives it back.
    void Fill() const
    {
        QFile fill(m_folder + QStringLiteral("/fill"));
        if (!fill.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(1024, 'x');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    void Unfill() const { QFile::remove(m_folder + QStringLiteral("/fill")); }

private:
    QString m_folder;
    QByteArray m_where;
    bool m_mounted = false;
};
