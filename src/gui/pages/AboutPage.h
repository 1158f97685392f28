#pragma once
// The about page: product name and version, and the link to the home page.

#include <QLabel>
#include <QLineEdit>

#include "shell/Page.h"

namespace orq::gui {

// The maker's home page, opened by "HOME PAGE" and by the about page's link.
inline constexpr const char* kHomePageUrl = "https://www.orvandelquistram.com/";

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

void openHomePage();

}  // namespace orq::gui
