// Any bytes as the settings file, read by LoadRecord through the record-file layer. Every
// record must come back as a text that fits a record again, and a record held whole in the
// file must come back as a text whose bytes are exactly the record's, UTF-8 or not, except a
// path (records 1 and 4) holding a NUL, which comes back empty.

#include "FuzzProcess.h"

#include <core/Launcher.h>
#include <host/os/Names.h>
#include <host/runtime/RecordFile.h>
#include <host/runtime/RuntimeError.h>

#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

// The bytes of record `n` when the file holds it whole with a length a record can hold.
bool wholeRecord(const QByteArray &file, int n, QByteArray *text)
{
    const qsizetype at = qsizetype(n - 1) * host::RecordLength;
    if (file.size() < at + 2)
        return false;
    const qint16 length = qFromLittleEndian<qint16>(file.constData() + at);
    if (length < 0 || length > host::MaxRecordText || file.size() < at + 2 + length)
        return false;
    *text = file.mid(at + 2, length);
    return true;
}

// A path record (1 and 4) that holds a NUL names no file, and is read as empty.
enum class Kind { Text, Path };

void checkRecord(const QByteArray &file, int n, const QString &read, Kind kind = Kind::Text)
{
    const qsizetype length = host::recordTextLength(read);
    FUZZ_CHECK(length >= 0 && length <= host::MaxRecordText);
    QByteArray stored;
    if (!wholeRecord(file, n, &stored)) {
        FUZZ_CHECK(read.isEmpty());
        return;
    }
    if (kind == Kind::Path && stored.contains('\0')) {
        FUZZ_CHECK(read.isEmpty());
        return;
    }
    // Whatever the bytes, the text read gives them back, so that a save stores them unchanged.
    bool exact = false;
    FUZZ_CHECK(host::toRecordBytes(read, &exact) == stored && exact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    core::Launcher &launcher = fuzzing::launcher();
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    fuzzing::writeScratchFile(core::SettingsFileName, file);

    core::LauncherState &s = launcher.state();
    host::RecordFiles &files = fuzzing::program().files();
    s.intFileNum = files.FreeFile();
    files.Open(core::SettingsFileName, s.intFileNum);
    try {
        launcher.LoadRecord();
    } catch (const host::RuntimeError &) {
        // Pointing the lists at record 4's directory may fail; the records are read by then.
    }
    files.Close(s.intFileNum);

    checkRecord(file, 1, s.strSavedRom, Kind::Path);
    checkRecord(file, 2, s.strCommand);
    checkRecord(file, 3, s.strScreenDir);
    checkRecord(file, 4, s.strSavedDir, Kind::Path);
    FUZZ_CHECK(s.strRomPath == s.strSavedRom);
    return 0;
}
