/*
 * Builds the floor window that the start-up rows are measured against: a titled main window with
 * one menu action, an empty central widget and a status bar, sized as the caller asks.
 */
#include "startup/StartupFloors.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

namespace bench::floors {

std::unique_ptr<QMainWindow> bareMainWindow(QSize size)
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Palvane"));
    window->menuBar()->addAction(QStringLiteral("Settings"));
    window->setCentralWidget(new QWidget(window.get()));
    auto *text = new QLabel(QStringLiteral("ready"), window.get());
    auto *date = new QLabel(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat),
                            window.get());
    // Stretch 1 lets the text panel take whatever width the permanent date panel leaves.
    window->statusBar()->addWidget(text, 1);
    window->statusBar()->addPermanentWidget(date);
    window->resize(size);
    return window;
}

} // namespace bench::floors
