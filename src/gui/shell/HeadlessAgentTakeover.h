#pragma once
// The desktop program started while the headless agent holds the data directory: it says so
// and offers to end the agent through its control API (SIGTERM when the socket does not
// answer), which saves every data file, then waits for the directory to be free and takes it.

#include <QString>

namespace orq::gui {

class SingleInstance;

enum class Takeover {
    NotTheAgent,  // the holder is not the headless agent (another desktop program, say)
    Declined,     // the user keeps the agent running
    Ended,        // the agent ended; `instance` holds the data directory now
    Failed,       // the agent did not end in time (reported in a message box)
};

// Call after instance.claim() answered Second.
Takeover offerToEndHeadlessAgent(SingleInstance& instance, const QString& dataDir,
                                 int waitMs = 60000);

}  // namespace orq::gui
