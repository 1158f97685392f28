#pragma once
// Test hook for looking at the program: saves a picture of the window on every page, of a
// message box and of the tray menu into a folder, then runs EXIT.

#include <QString>

namespace orq::gui {

class MainWindow;

void runScreenshotTour(MainWindow& window, const QString& directory);

}  // namespace orq::gui
