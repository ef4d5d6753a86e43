/*
 * Gives the same figures as rows marked not measured, keeping their goals and limits so the table
 * keeps its shape; the idle child ends at once with a failure.
 */
#include "gamepad/Gamepad.h"

#include <QtGlobal>

namespace bench {

QList<Row> gamepadRows(const Data &, QSize)
{
    const QString why = QStringLiteral("built without pad support (PALVANE_GAMEPAD=OFF)");
    return {{QStringLiteral("start-up until the main window is painted, with pad support"), QStringLiteral("ms"), 0,
             {}, {}, QStringLiteral("1.02"), QStringLiteral("1.05"), false, why},
            {QStringLiteral("processor time of the idle launcher over 10 s, a controller connected and another "
                            "program's window active"),
             QStringLiteral("ms"), 0, {}, {}, QStringLiteral("1.0"), QStringLiteral("1.1"), false, why}};
}

int idleChild(int, char **)
{
    qFatal("built without pad support");
}

} // namespace bench
