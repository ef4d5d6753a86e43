#pragma once
// The floors of storage: files read and saved by plain system calls.

#include <QByteArray>
#include <QString>

class QFile;

namespace bench::floors {

// Measures what reading a file whole costs a plain tool, as `cat` does it: open, fstat, reads
// until the end, close. Returns the bytes read, or -1.
qint64 readWholeAsCat(const QString &path);

// Measures the least that a save which is either wholly done or not at all costs: a new file
// written and handed to the disk (fsync), renamed over the old one, the directory handed to
// the disk, and the file read back.
class AllOrNothingSave {
public:
    // Saves into "Gameboy.INI" in `directory`.
    explicit AllOrNothingSave(const QString &directory);
    // Returns what was read back.
    QByteArray saveAndReadBack(const QByteArray &bytes) const;

private:
    QByteArray m_directory;
    QByteArray m_file;
    QByteArray m_new;
};

// Measures what the same bytes cost written in place in an existing file and read back, nothing
// handed to the disk. Returns what was read back.
QByteArray writeInPlaceAndReadBack(QFile &file, const QByteArray &bytes);

} // namespace bench::floors
