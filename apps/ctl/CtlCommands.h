#pragma once
// The commands of orvandelquistram-ctl, each a request (or a few) to the control API; the rules
// stay in the agent, the client only asks and shows.

namespace orq::ctl {

int run(int argc, char** argv);

}  // namespace orq::ctl
