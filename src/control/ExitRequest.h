#pragma once
// Asks the program that serves the control socket to end through its normal shutdown
// (POST /v1/exit), as the desktop program does with a headless agent that holds its data
// directory. Only the expected process is asked: the socket is the user's one for every data
// directory, so the process at its other end is checked before anything is sent.

#include <sys/types.h>

#include <string>

namespace orq::control {

enum class ExitAnswer {
    Ending,      // the program took the request and is ending
    Refused,     // it answered with another status (the reason in `detail`)
    NotThatOne,  // another process (or another user's) serves the socket: nothing was sent
    NoAnswer,    // nothing serves the socket, or it did not answer in time
};

// `pid` is the process expected at the other end of `socketPath`.
ExitAnswer requestExit(const std::string& socketPath, pid_t pid, std::string* detail = nullptr);

}  // namespace orq::control
