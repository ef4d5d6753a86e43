// Any text as the current ROM path. Subtract either leaves the ROM file name as what follows
// the last separator, or, when a separator lies at position 32767 or beyond, raises the
// overflow error and leaves the name as it was.
//
// Input: two bytes give a count of filler code units (the next two bytes) put in front, so
// that short inputs reach positions past the 16-bit range; the rest is UTF-16, lone
// surrogates and all.

#include "FuzzProcess.h"

#include <core/Launcher.h>
#include <host/os/Names.h>
#include <host/runtime/RuntimeError.h>

#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const auto unit = [&](size_t at) { return qFromLittleEndian<quint16>(data + at); };
    QString path(unit(0), QChar(unit(2)));
    for (size_t at = 4; at + 1 < size; at += 2)
        path.append(QChar(unit(at)));

    core::Launcher &launcher = fuzzing::launcher();
    core::LauncherState &s = launcher.state();
    const QString before = QStringLiteral("previous.gb");
    s.strRomName = before;
    s.strRomPath = path;

    const qsizetype last = path.lastIndexOf(host::separator()); // from 0, -1 when none
    const bool overflows = last + 1 >= 32767;
    try {
        launcher.Subtract();
        FUZZ_CHECK(!overflows);
        FUZZ_CHECK(s.strRomName == path.mid(last + 1));
        FUZZ_CHECK(s.intStart.value() == last + 2);
        FUZZ_CHECK(s.intSlash.value() == 0);
        FUZZ_CHECK(s.strScan == path);
    } catch (const host::RuntimeError &error) {
        FUZZ_CHECK(overflows);
        FUZZ_CHECK(error.number() == host::err::Overflow);
        FUZZ_CHECK(s.strRomName == before);
    }
    return 0;
}
