#pragma once

// palvane's command line. Started without arguments, or with only Qt's standard options
// (-platform, -style, -reverse, -display ...), which QApplication takes, it opens its windows as
// always; the only arguments of its own, --help and --version, are answered in text, and any
// other is refused. All of this happens before a QApplication exists, so it needs no display
// and never touches the settings file.

#include <QString>
#include <QStringList>

#include <optional>

namespace ui {

struct CommandLineAnswer {
    int status = 0;
    QString output; // for standard output
    QString error;  // for standard error
    bool openWindows = false; // nothing to answer: the arguments are Qt's alone
};

// arguments: the program's name first, then any arguments.
CommandLineAnswer answerCommandLine(const QStringList &arguments);

// Answers main()'s arguments on standard output or standard error and returns the exit
// status; nothing when the program is to open its windows, with the arguments left for
// QApplication.
std::optional<int> answerCommandLine(int &argc, char **argv);

} // namespace ui
