// A whole launcher in a process of its own, driven line by line on its standard input, so that
// tests can run several at once, limit or kill one, or run one as another user. It starts up
// in its current directory as the program does; every message box it would show is written to
// standard output as "box <style> <prompt>" (line breaks as "|") and answered from the answers
// given, else with No or OK. Each command is acknowledged with "done" once it has run.
//
//   values         writes "values ROM|OPTIONS|SCREENSHOTS|DIRECTORY" as the windows show them
//   options TEXT   sets the emulator options box (the live value that a save stores)
//   run            "Run dboy"
//   answer yes|no  queues the answer to the next Yes/No question
//   hold           holds every box shown from now on, as a user who is away does: it stays
//                  until the program ends (a signal may end it), then answers No or OK
//   save           "Close and Save"
//   exit           "Exit"; writes "ended" when the program ended
//   limit BYTES    limits the size of any file this process writes
//   memory MB      limits the process's address space to what it uses now and MB more;
//                  writes "limited", or "not limited" where it cannot
//   no-stderr      puts standard error on a pipe whose reader has gone; writes "lost", or
//                  "not lost" where it cannot
//   lists          writes "lists DIR|FILES|COUNT": the directory list's path, the file list's
//                  path and how many names the file list shows
//   path DIR       points the directory list at DIR, as the user does
//   show           shows the main window, as the program does, and waits until it is exposed
//   choose NAME    clicks the file NAME in the file list with the mouse (the window shown)
//   platform       writes "platform NAME", the name of Qt's display plugin it runs on
//   window         writes "window X Y W H in X Y W H": where the main window is on the screen,
//                  its frame included, and the free area of its screen, in logical pixels
//   pictures       writes "pictures WxH WxH", the sizes of the two screenshots shown
//   libraries      writes "libraries FILE|FILE|...", the libraries the process has loaded
//   serve          runs the event loop, as the program does, until the program ends (a signal
//                  or the session's end may end it); writes "serving" first and "ended" after
//   loop A B       saves over and over, the options alternately A and B; writes "looping" once
//                  the first save is made, and never returns
//
// With "--as-user UID" as its arguments, it first gives up root for that user (and the group
// of the same number). With "--hold", it holds its boxes from the start, as "hold" does, and
// a signal during a box of its start-up ends it as it ends the program.

#include "Sandbox.h"
#include "System.h"

#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/controls/DirListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <ui/Forms.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>
#include <ui/SessionEnd.h>

#include <optional>

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

class PrintedMessageBoxes final : public host::MessageBoxes {
public:
    int show(const QString &prompt, int style, const QString &) override
    {
        QString line = prompt;
        line.replace(QLatin1Char('\n'), QLatin1Char('|'));
        say(QStringLiteral("box %1 %2").arg(style).arg(line));
        if (holding) {
            // A real box's loop, which the program's end leaves as it leaves every loop.
            QEventLoop shown;
            shown.exec();
        }
        if ((style & 7) != host::vbYesNo)
            return host::vbOK;
        return answers.isEmpty() ? host::vbNo : answers.takeFirst();
    }

    static void say(const QString &line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    QList<int> answers;
    bool holding = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--as-user") == 0
        && !testing::becomeUser(quint32(std::strtoul(argv[2], nullptr, 10)))) {
        std::perror("cannot change the user");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    PrintedMessageBoxes boxes;
    boxes.holding = argc == 2 && std::strcmp(argv[1], "--hold") == 0;
    host::Program program(boxes);

    ui::Forms forms(program);
    std::optional<ui::SessionEnd> sessionEnd;
    if (boxes.holding) // as main.cpp orders them
        sessionEnd.emplace(forms);
    program.runEvent([&] { forms.mainForm(); });
    if (!sessionEnd)
        sessionEnd.emplace(forms);
    PrintedMessageBoxes::say(QStringLiteral("started"));

    std::string input;
    while (!program.hasEnded() && std::getline(std::cin, input)) {
        const QString line = QString::fromStdString(input);
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("values")) {
            PrintedMessageBoxes::say(QStringLiteral("values ")
                                     + QStringList{forms.mainForm().launcher().state().strRomPath, forms.txtCommand().Text(),
                                                   forms.txtScreen().Text(), forms.mainForm().dirDirectory->Path()}
                                           .join(QLatin1Char('|')));
        } else if (command == QLatin1String("options")) {
            forms.txtCommand().setText(rest);
        } else if (command == QLatin1String("answer")) {
            boxes.answers.append(rest == QLatin1String("yes") ? host::vbYes : host::vbNo);
        } else if (command == QLatin1String("hold")) {
            boxes.holding = true;
        } else if (command == QLatin1String("run")) {
            program.runEvent([&] { forms.mainForm().launcher().cmdRun2_Click(); });
        } else if (command == QLatin1String("save")) {
            program.runEvent([&] { forms.settings().cmdClose_Click(); });
        } else if (command == QLatin1String("exit")) {
            program.runEvent([&] { forms.mainForm().launcher().cmdExit_Click(); });
            if (program.hasEnded())
                PrintedMessageBoxes::say(QStringLiteral("ended"));
        } else if (command == QLatin1String("path")) {
            program.runEvent([&] { forms.mainForm().dirDirectory->setPath(rest); });
            // What the event kept until it is over (the folder's names) goes, as it goes once
            // the program waits for the user again.
            QCoreApplication::processEvents();
        } else if (command == QLatin1String("show")) {
            forms.mainForm().Show();
            if (!QTest::qWaitForWindowExposed(&forms.mainForm()))
                std::fputs("the main window was not exposed\n", stderr);
        } else if (command == QLatin1String("platform")) {
            PrintedMessageBoxes::say(QStringLiteral("platform ") + QGuiApplication::platformName());
        } else if (command == QLatin1String("window")) {
            const QWidget &main = forms.mainForm();
            const auto rect = [](const QRect &r) {
                return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            PrintedMessageBoxes::say(QStringLiteral("window %1 in %2").arg(rect(main.frameGeometry()),
                                                                          rect(main.screen()->availableGeometry())));
        } else if (command == QLatin1String("choose")) {
            testing::clickFile(*forms.mainForm().filFiles, rest);
        } else if (command == QLatin1String("pictures")) {
            const auto size = [](const host::PictureBox *box) {
                return QStringLiteral("%1x%2").arg(box->picture().width()).arg(box->picture().height());
            };
            PrintedMessageBoxes::say(QStringLiteral("pictures %1 %2").arg(size(forms.mainForm().Picture1),
                                                                           size(forms.mainForm().Picture2)));
        } else if (command == QLatin1String("libraries")) {
            PrintedMessageBoxes::say(QStringLiteral("libraries ") + testing::loadedLibraries().join(QLatin1Char('|')));
        } else if (command == QLatin1String("serve")) {
            PrintedMessageBoxes::say(QStringLiteral("serving"));
            QApplication::exec();
            if (program.hasEnded())
                PrintedMessageBoxes::say(QStringLiteral("ended"));
        } else if (command == QLatin1String("limit")) {
            if (!testing::limitWrittenFileSize(rest.toLongLong()))
                std::fputs("cannot limit the size of written files here\n", stderr);
        } else if (command == QLatin1String("memory")) {
            PrintedMessageBoxes::say(testing::limitAddressSpace(rest.toLongLong() * 1024 * 1024)
                                         ? QStringLiteral("limited") : QStringLiteral("not limited"));
        } else if (command == QLatin1String("no-stderr")) {
            PrintedMessageBoxes::say(testing::loseStandardErrorsReader() ? QStringLiteral("lost") : QStringLiteral("not lost"));
        } else if (command == QLatin1String("lists")) {
            host::FileListBox &files = *forms.mainForm().filFiles;
            PrintedMessageBoxes::say(QStringLiteral("lists %1|%2|%3").arg(forms.mainForm().dirDirectory->Path(), files.Path())
                                         .arg(files.ListCount()));
        } else if (command == QLatin1String("loop")) {
            const QStringList values = rest.split(QLatin1Char(' '));
            for (quint64 round = 0;; ++round) {
                forms.txtCommand().setText(values.value(int(round % 2)));
                program.runEvent([&] { forms.mainForm().SaveRecord(); });
                if (round == 0)
                    PrintedMessageBoxes::say(QStringLiteral("looping"));
            }
        }
        PrintedMessageBoxes::say(QStringLiteral("done"));
    }
    return 0;
}
