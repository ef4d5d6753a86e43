#pragma once

// palvane's command line. Started without arguments it opens its windows as always; the only
// arguments it knows, --help and --version, are answered in text, and any other is refused.
// All of this happens before a QApplication exists, so it needs no display and never touches
// the settings file.

#include <QString>
#include <QStringList>

namespace ui {

struct CommandLineAnswer {
    int status = 0;
    QString output; // for standard output
    QString error;  // for standard error
};

// arguments: the program's name first, then at least one argument.
CommandLineAnswer answerCommandLine(const QStringList &arguments);

// Answers main()'s arguments (argc > 1) on standard output or standard error and returns the
// exit status.
int answerCommandLine(int &argc, char **argv);

} // namespace ui
