// orvandelquistram-ctl: the command-line client of the agent's control API.
#include "CtlCommands.h"

int main(int argc, char** argv) {
    return orq::ctl::run(argc, argv);
}
