#include "LauncherFixture.h"

#include <QItemSelectionModel>

#include <cstdlib>

namespace testing {

LauncherFixture::LauncherFixture(host::Program &program)
    : combo(program, QStringLiteral("Combo1"), &window), dir(program, reader, &window),
      files(program, reader, &window), picture1(&window), picture2(&window), status(&window, 375),
      command(&window), screen(&window),
      launcher(program, {combo, dir, files, picture1, picture2, status}, *this)
{
    status.addTextPanel(core::RomPathPanel, 8500);
    dir.Change.handle([this] { files.setPath(dir.Path()); });
}

void LauncherFixture::selectFile(const QString &name)
{
    for (int row = 0; row < files.ListCount(); ++row) {
        if (files.List(row) == name) {
            files.selectionModel()->select(files.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    std::abort(); // no such entry: the caller's setup is wrong
}

} // namespace testing
