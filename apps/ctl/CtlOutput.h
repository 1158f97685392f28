#pragma once
// How orvandelquistram-ctl shows answers to a person: aligned tables and a progress bar on a
// terminal. With --json the answers are printed as the agent sent them instead.

#include <string>
#include <vector>

namespace orq::ctl {

// Prints the rows under the headers, each column as wide as its widest cell.
void printTable(const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows);

// A bar on standard error while it is a terminal; nothing otherwise.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    void show(size_t done, size_t total, const std::string& note = {});
    void finish();

private:
    std::string m_label;
    bool m_terminal;
    bool m_shown = false;
};

}  // namespace orq::ctl
