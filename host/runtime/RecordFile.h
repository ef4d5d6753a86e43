#pragma once

#include "Integer.h"

#include <QString>

// Files opened for random access under file numbers, with records of 128 bytes. A record holds
// one text: a 16-bit little-endian byte count, then the text's bytes in the system's 8-bit
// encoding, then filler that readers ignore.

namespace host {

constexpr int RecordLength = 128;
constexpr int MaxRecordText = RecordLength - 2;

// The lowest file number not in use.
Integer FreeFile();

// Opens `path` for reading and writing under `fileNum`, creating it empty when it is missing.
// When it cannot be opened the number stays taken by the failed file, whose records read as
// empty texts and whose writes raise the same error again; the error is raised here first.
void Open(const QString &path, Integer fileNum);

bool IsOpen(Integer fileNum);

// Reads record `record` (from 1). A record that the file does not hold whole, whose byte
// count exceeds what a record can hold, or whose bytes are no text of the encoding, reads as
// an empty text.
QString Get(Integer fileNum, int record);

// Writes record `record` and hands it to the operating system before returning.
void Put(Integer fileNum, int record, const QString &text);

// Hands everything written to the file to the disk.
void Flush(Integer fileNum);

void Close(Integer fileNum);
void CloseAll();

// The number of bytes `text` takes in a record, or -1 when a character cannot be stored.
qsizetype RecordTextLength(const QString &text);

} // namespace host
