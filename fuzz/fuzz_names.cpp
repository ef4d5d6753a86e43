// Any bytes as a file name. The text they are carried in gives exactly those bytes back, and
// bytes that are UTF-8 read as UTF-8 reads them.

#include "FuzzProcess.h"

#include <host/os/Names.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = host::nameFromBytes(bytes);
    bool exact = false;
    FUZZ_CHECK(host::nameToBytes(name, &exact) == bytes);
    FUZZ_CHECK(exact);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        FUZZ_CHECK(name == QString::fromUtf8(bytes));
    return 0;
}
