#pragma once
// The desktop program's start: data directory, single instance, agent start-up, main window,
// message loop; EXIT, SIGTERM and the end of the session all run the one shutdown sequence.

namespace orq::gui {

inline constexpr const char* kNotInstalled = "ORVANDELQUISTRAM IS NOT INSTALLED.";

// The program's main(); returns the process exit code.
int runDesktopProgram(int argc, char** argv);

}  // namespace orq::gui
