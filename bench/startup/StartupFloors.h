#pragma once
// The floor of a start-up: a window as plain as Qt makes one, with the launcher's frame.

#include <QSize>

#include <memory>

class QMainWindow;

namespace bench::floors {

// Measures what any Qt program pays to show a main window of the launcher's size: a menu bar,
// and a status bar of two panels, a text and the date, with nothing in the window.
std::unique_ptr<QMainWindow> bareMainWindow(QSize size);

} // namespace bench::floors
