#include "FuzzProcess.h"

#include <support/LauncherFixture.h>

#include <host/runtime/Program.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzzing {

namespace {

// No input may open a message box: one would wait for a user who never comes.
class NoMessageBoxes final : public host::MessageBoxes {
public:
    int show(const QString &prompt, int, const QString &) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(prompt));
        std::abort();
    }
};

// Members in the order they must come into being: the platform chosen before the
// application, the current directory moved before the controls read it.
struct Process {
    int argc = 1;
    char name[8] = "fuzzer";
    char *argv[2] = {name, nullptr};
    bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app{argc, argv};
    QTemporaryDir scratch;
    bool inScratch = scratch.isValid() && QDir::setCurrent(scratch.path());
    NoMessageBoxes boxes;
    host::Program program{boxes};
    testing::LauncherFixture fixture{program};
};

// Never destroyed: libFuzzer may leave from anywhere, and Qt's teardown is not what is tested.
Process &process()
{
    static Process *one = new Process;
    if (!one->inScratch)
        std::abort();
    return *one;
}

} // namespace

core::Launcher &launcher()
{
    return process().fixture.launcher;
}

host::Program &program()
{
    return process().program;
}

QString scratchPath(const QString &name)
{
    return QDir(process().scratch.path()).filePath(name);
}

void writeScratchFile(const QString &name, const QByteArray &bytes)
{
    QFile file(scratchPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace fuzzing

// Qt's fonts come up once, before the first input, so that what they keep for the whole run
// is not taken for a leak of one input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::launcher();
    return 0;
}

// fontconfig, under Qt's font database, drops a cache of its own the first time it runs.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
