#include "Launcher.h"

#include <host/os/Arguments.h>
#include <host/runtime/RuntimeError.h>
#include <host/runtime/Shell.h>
#include <host/controls/SimpleControls.h>
#include <host/runtime/Trace.h>

namespace core {

void Launcher::cmdRun2_Click()
{
    const host::Trace::Call call(m_trace, "cmdRun2_Click");
    const QString options = m_settings.txtCommand().Text();
    const QString romPath = m_state.strRomPath;
    // Any program would take an argument only up to its NUL, and run on something else.
    if (options.contains(QChar(u'\0')) || romPath.contains(QChar(u'\0')))
        throw host::RuntimeError(host::err::InvalidCall,
                                 QStringLiteral("dboy was not started: its command line holds a NUL byte, "
                                                "which no command line can pass."));
    // The ROM path is one argument whatever it holds; no shell ever sees the command.
    QStringList arguments;
    if (!romPath.isEmpty())
        arguments.append(romPath);
    arguments += host::splitArguments(options);
    host::Shell(QStringLiteral("dboy"), arguments, host::vbMaximizedFocus);
}

} // namespace core
