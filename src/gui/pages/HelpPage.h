#pragma once
// The help page: the help pages shipped with the program, with a contents tree on the left
// and back, home and print above the page.

#include "gui/shell/Page.h"

class QTextBrowser;
class QTreeWidget;
class QToolBar;

namespace orq::gui {

// One entry of the table of contents.
struct HelpTopic {
    int level = 0;
    QString title;
    QString file;
};
// Reads "Table of Contents.txt": one topic a line, "title|file", each leading tab one level
// deeper; blank lines and lines starting with "#" are skipped, malformed lines ignored.
QList<HelpTopic> parseHelpContents(const QString& text);

inline constexpr const char* kHelpRoot = ":/help/";
inline constexpr const char* kHelpHome = "Introduction.html";

class HelpPage : public Page {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);

    bool ready() const { return m_ready; }
    QTextBrowser* browser() const { return m_browser; }
    QTreeWidget* contents() const { return m_contents; }
    void home();
    void print();

private:
    bool m_ready = false;
    QTreeWidget* m_contents = nullptr;
    QTextBrowser* m_browser = nullptr;
    QToolBar* m_tools = nullptr;
};

}  // namespace orq::gui
