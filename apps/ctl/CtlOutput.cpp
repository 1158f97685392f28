#include "CtlOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace orq::ctl {

void printTable(const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(headers.size());
    for (size_t c = 0; c < headers.size(); ++c) widths[c] = headers[c].size();
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    auto line = [&](const std::vector<std::string>& cells) {
        std::string out;
        for (size_t c = 0; c < widths.size(); ++c) {
            const std::string cell = c < cells.size() ? cells[c] : std::string();
            out += cell;
            if (c + 1 < widths.size()) out += std::string(widths[c] - cell.size() + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::printf("%s\n", out.c_str());
    };
    line(headers);
    for (const auto& row : rows) line(row);
}

ProgressBar::ProgressBar(std::string label)
    : m_label(std::move(label)), m_terminal(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::show(size_t done, size_t total, const std::string& note) {
    if (!m_terminal) return;
    constexpr size_t kWidth = 30;
    const size_t filled = total ? std::min(kWidth, done * kWidth / total) : 0;
    std::fprintf(stderr, "\r%s [%s%s] %zu/%zu %s\033[K", m_label.c_str(),
                 std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(), done,
                 total, note.substr(0, 40).c_str());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressBar::finish() {
    if (!m_shown) return;
    std::fputs("\n", stderr);
    m_shown = false;
}

}  // namespace orq::ctl
