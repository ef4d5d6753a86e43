/*
 * Floors made of plain system calls. readWholeAsCat opens a file, fstats it, reads it in 128 KiB
 * pieces until the end and closes it, and returns the count only when it equals the size fstat
 * gave. AllOrNothingSave encodes its three names once, when it is built, so that each save pays
 * for system calls alone; a failed step of the save ends the process. writeInPlaceAndReadBack goes
 * through QFile and never calls fsync.
 */
#include "storage/StorageFloors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench::floors {

qint64 readWholeAsCat(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    // A failed fstat makes total -1, which skips the loop and makes the result -1.
    qint64 total = ::fstat(fd, &st) == 0 ? 0 : -1;
    static char buffer[128 * 1024];
    ssize_t n;
    while (total >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += n;
    // A read error ends the loop as the end does, and is caught here because the total then falls
    // short of the size.
    if (::close(fd) != 0 || total != qint64(st.st_size))
        return -1;
    return total;
}

AllOrNothingSave::AllOrNothingSave(const QString &directory)
    : m_directory(QFile::encodeName(directory)),
      m_file(QFile::encodeName(directory + QStringLiteral("/Gameboy.INI"))),
      m_new(m_file + ".new")
{
}

QByteArray AllOrNothingSave::saveAndReadBack(const QByteArray &bytes) const
{
    const int fd = ::open(m_new.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0
        || ::close(fd) != 0 || ::rename(m_new.constData(), m_file.constData()) != 0)
        qFatal("the all-or-nothing save failed");
    // The fsync of the directory is what makes the rename itself last.
    const int dirFd = ::open(m_directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dirFd);
    ::close(dirFd);
    QByteArray again(bytes.size(), '\0');
    const int in = ::open(m_file.constData(), O_RDONLY | O_CLOEXEC);
    const bool read = in >= 0 && ::read(in, again.data(), size_t(again.size())) == again.size();
    ::close(in);
    // A short read gives an empty array, which the caller's comparison rejects.
    return read ? again : QByteArray();
}

QByteArray writeInPlaceAndReadBack(QFile &file, const QByteArray &bytes)
{
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    file.write(bytes);
    file.flush();
    file.seek(0);
    const QByteArray again = file.read(bytes.size());
    file.close();
    return again;
}

} // namespace bench::floors
