#pragma once

#include "Integer.h"
#include "StorageWait.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// Files opened for random access under file numbers, with records of 128 bytes. A record holds
// one text: a 16-bit little-endian byte count, then the text's bytes in the system's 8-bit
// encoding, then filler that readers ignore.

namespace host {

class RecordFile;
class ReplaceableFile;
class RuntimeError;

constexpr int RecordLength = 128;
constexpr int MaxRecordText = RecordLength - 2;

// The number of bytes `text` takes in a record, or -1 when a character cannot be stored.
qsizetype recordTextLength(const QString &text);

// A file opened, locked and its first bytes read before a number is given to it, for the Open
// of the same file that follows: a program that needs a record before it opens the file still
// opens and reads it once. Its reads are those of Get.
class FileOpenedAhead {
public:
    FileOpenedAhead();
    ~FileOpenedAhead();
    FileOpenedAhead(FileOpenedAhead &&) noexcept;
    FileOpenedAhead &operator=(FileOpenedAhead &&) noexcept;

    // The record's text (from 1): an empty text where there is no regular file or no such record
    // among those an open reads at once.
    QString record(int record) const;

private:
    friend class RecordFiles;
    struct Opening;
    std::unique_ptr<Opening> m_opening; // none: nothing was opened ahead
};

// Why writes to an open file are refused.
struct WriteRefusal {
    enum Kind { None, ReadOnly, InUse };
    Kind kind = None;
    QString file;   // its full name
    QString reason; // the system's reason for ReadOnly
};

// The record files of one run of the program, by number. Each call to storage is waited for as
// StorageWait.h says.
class RecordFiles {
public:
    explicit RecordFiles(StorageWaits &waits);
    ~RecordFiles();
    RecordFiles(const RecordFiles &) = delete;
    RecordFiles &operator=(const RecordFiles &) = delete;

    // The lowest file number not in use.
    Integer FreeFile() const;

    // Opens the file at `path` ahead of its Open (see FileOpenedAhead).
    FileOpenedAhead openAhead(const QString &path);

    // Opens `path` under `fileNum`, creating it empty when it is missing, or takes `ahead` when
    // it opened the same file; anything there that is no regular file (links followed) cannot be
    // opened. A file that can be read but not written is opened for reading. The first process
    // to open a file in a folder is its one writer for as long as the file stays open; elsewhere
    // its writes are refused (see writeRefused). When it cannot be opened the number stays taken
    // by the failed file, whose records read as empty texts and whose writes raise the same
    // error again; the error is raised here first.
    void Open(const QString &path, Integer fileNum, FileOpenedAhead ahead = {});

    bool isOpen(Integer fileNum) const;

    // Reads record `record` (from 1): the one last written by Put when it has not been flushed
    // yet, else the file's. A record that the file does not hold whole, or whose byte count
    // exceeds what a record can hold, reads as an empty text; any bytes that it holds read as a
    // text that is saved as the same bytes.
    QString Get(Integer fileNum, int record);

    // Writes record `record`. It is kept with the open file, where a read through any number
    // open on the same file sees it, and reaches the file at the next flush together with every
    // other record written since: a file is never written one record at a time, so no failure
    // and no crash can leave it part old and part new. What is not flushed is dropped at Close.
    void Put(Integer fileNum, int record, const QString &text);

    // Writes the records put since the last flush and hands the file to the disk: a new file
    // replaces the old one whole, so the name holds either every record or none of them, or,
    // where a new file would lose the file's links, owner or group (see ReplaceableFile), the
    // records are written over the old ones in one write. On failure the file, and what Get
    // reads, stay as they were, and the records put are dropped. The user may give a save up as
    // `givingUp` says; one given up fails as a save that could not be written.
    void flush(Integer fileNum, GivingUp givingUp);

    // Why writes to the file open under `fileNum` are refused: it cannot be written, or another
    // process is its writer. None for a file that failed to open (its writes raise that error).
    WriteRefusal writeRefused(Integer fileNum) const;

    void Close(Integer fileNum);
    void closeAll();

private:
    struct Number {
        std::shared_ptr<RecordFile> file; // null when the open failed
        std::shared_ptr<const RuntimeError> openError; // why it failed
    };
    static FileOpenedAhead::Opening openHere(const QString &path, const QString &name);
    const Number &lookUp(Integer fileNum) const;
    RecordFile &writable(Integer fileNum) const;

    StorageWaits &m_waits;
    std::map<qint16, Number> m_numbers;
};

} // namespace host
