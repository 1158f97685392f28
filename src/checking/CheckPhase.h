#pragma once
// Where a check of proxies or chains stands, for the page that shows it and the control API:
// nothing runs, a check runs, or ABORT was asked and the check's threads are ending.

namespace orq::checking {

enum class CheckPhase { Idle, Checking, Aborting };

}  // namespace orq::checking
