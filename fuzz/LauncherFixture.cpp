#include "LauncherFixture.h"

#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/controls/StatusBar.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace fuzzing {

namespace {

class Fixture final : public core::SettingsBoxes {
public:
    Fixture()
        : combo(QStringLiteral("Combo1"), &window), dir(&window), files(&window), picture1(&window),
          picture2(&window), status(&window, 375), command(&window), screen(&window),
          launcher({combo, dir, files, picture1, picture2, status}, *this)
    {
        status.addTextPanel(QStringLiteral("text"), 8500);
        dir.Change.handle([this] { files.setPath(dir.Path()); });
    }

    host::TextBox &txtCommand() override { return command; }
    host::TextBox &txtScreen() override { return screen; }

    QWidget window;
    host::ComboBox combo;
    host::DirListBox dir;
    host::FileListBox files;
    host::PictureBox picture1;
    host::PictureBox picture2;
    host::StatusBar status;
    host::TextBox command;
    host::TextBox screen;
    core::Launcher launcher;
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
    Fixture fixture;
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
