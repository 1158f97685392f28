// The desktop program: tray icon, main window and pages over the agent.
#include <cstdio>
#include <cstring>

#include "gui/shell/ProxyApp.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(
                "Usage: orvandelquistram [--help] [--version] [--screenshot DIR] [Qt options]\n"
                "\n"
                "The ORVANDELQUISTRAM desktop proxy agent: a local proxy server (port 8080 by\n"
                "default) that sends requests through chains of proxies, with its window and\n"
                "tray icon. Closing the window hides it in the tray; EXIT ends the program.\n"
                "\n"
                "The data directory is $ORVANDELQUISTRAM_HOME when it is set, else\n"
                "$XDG_DATA_HOME/orvandelquistram (by default ~/.local/share/orvandelquistram).\n"
                "Without a desktop, run orvandelquistram-agent(1) instead; while either runs,\n"
                "orvandelquistram-ctl(1) steers it from a terminal.\n"
                "\n"
                "  --help     show this text and exit\n"
                "  --version  show the version and exit\n"
                "  --screenshot DIR\n"
                "             save a picture of every page into DIR and exit (to review the\n"
                "             pages, for example under xvfb-run)\n",
                stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvandelquistram %s\n", ORQ_VERSION);
            return 0;
        }
    }
    return orq::gui::runDesktopProgram(argc, argv);
}
