#pragma once
// The about page: product name and version, and the link to the home page.

#include <QLabel>
#include <QLineEdit>

#include "gui/shell/HomePage.h"
#include "gui/shell/Page.h"

namespace orq::gui {

class AboutPage : public Page {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    QLineEdit* versionText() const { return m_version; }
    QLabel* link() const { return m_link; }

private:
    QLineEdit* m_version;
    QLabel* m_link;
};

}  // namespace orq::gui
