#pragma once
// What the chain check thread tells the chain page. Each message carries the chain itself, so
// a chain the user deletes during a check stays alive until its report has been handled (the
// page then finds no row for it and shows nothing).

#include <variant>

#include "checking/ChainCheckReport.h"
#include "core/Records.h"

namespace orq::checking {

// The thread starts checking this chain.
struct ChainCheckStarted {
    ChainPtr chain;
};
// The check of this chain is over (its fields hold the results).
struct ChainCheckFinished {
    ChainPtr chain;
    ChainCheckReport report;
};
// Every chain is done, or the check was aborted.
struct ChainCheckEnded {};

using ChainCheckMessage = std::variant<ChainCheckStarted, ChainCheckFinished, ChainCheckEnded>;

// Receives the messages on the check thread; must only queue them and return.
class ChainCheckListener {
public:
    virtual ~ChainCheckListener() = default;
    virtual void report(ChainCheckMessage message) = 0;
};

}  // namespace orq::checking
