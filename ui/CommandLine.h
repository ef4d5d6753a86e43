#pragma once

// palvane's command line. Started without arguments, or with only Qt's standard options
// (-platform, -style, -reverse, -display ...), which QApplication takes, it opens its windows as
// always; its own arguments, --help and --version, are answered in text, --cannot-start REASON
// in a message box (for the menu's start script, which has no window of its own to say why it
// cannot start the launcher), and any other is refused. All of this happens before the
// launcher starts, so it never touches the settings file; only --cannot-start needs a display.

#include <QString>
#include <QStringList>

#include <optional>

namespace ui {

struct CommandLineAnswer {
    int status = 0;
    QString output; // for standard output
    QString error;  // for standard error
    bool openWindows = false; // nothing to answer: the arguments are Qt's alone
    QString box; // for a message box, before the program ends with `status`
};

// arguments: the program's name first, then any arguments.
CommandLineAnswer answerCommandLine(const QStringList &arguments);

// Answers main()'s arguments on standard output, on standard error or in a message box and
// returns the exit status; nothing when the program is to open its windows, with the arguments left for
// QApplication.
std::optional<int> answerCommandLine(int &argc, char **argv);

} // namespace ui
