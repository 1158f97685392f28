// The desktop program: tray icon, main window and pages over the agent.
#include "shell/ProxyApp.h"

int main(int argc, char** argv) {
    return orq::gui::runDesktopProgram(argc, argv);
}
