// Any bytes under a ".bmp" name, loaded as a screenshot is. Either the load raises the
// platform's run-time error, or it returns a real picture of a size memory can hold; nothing
// else may come out of it.

#include "FuzzProcess.h"

#include <host/runtime/Picture.h>
#include <host/runtime/RuntimeError.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = fuzzing::scratchPath(QStringLiteral("game.gb1.bmp"));
    fuzzing::writeScratchFile(QStringLiteral("game.gb1.bmp"),
                              QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        const host::Picture picture = host::LoadPicture(fuzzing::program().waits(), path);
        FUZZ_CHECK(!picture.isNull());
        FUZZ_CHECK(picture.width() > 0 && picture.height() > 0);
        FUZZ_CHECK(picture.sizeInBytes() <= qsizetype(256) * 1024 * 1024);
    } catch (const host::RuntimeError &error) {
        FUZZ_CHECK(error.number() == host::err::InvalidPicture);
        FUZZ_CHECK(error.description().contains(path));
    }
    return 0;
}
