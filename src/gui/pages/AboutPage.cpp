#include "AboutPage.h"

#include <QVBoxLayout>

#include "gui/shell/Icons.h"

namespace orq::gui {

AboutPage::AboutPage(QWidget* parent) : Page(PageId::About, QSize(500, 400), parent) {
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon(ProgramIcon::Program).pixmap(48, 48));
    m_version = new QLineEdit(this);
    m_version->setReadOnly(true);
    m_version->setFrame(false);
    m_version->setText(QStringLiteral("ORVANDELQUISTRAM") +
                       QStringLiteral(" - V. %1.%2").arg(1).arg(0));
    QFont big = m_version->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_version->setFont(big);
    // A read-only line of the page, not a field: no white box behind it.
    QPalette plain = m_version->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    m_version->setPalette(plain);
    m_version->setAutoFillBackground(false);
    m_version->setFocusPolicy(Qt::ClickFocus);
    m_version->setAccessibleName(QStringLiteral("VERSION"));
    auto* line = new QLabel(
        QStringLiteral("A PROXY AGENT THAT SENDS YOUR REQUESTS THROUGH CHAINS OF PROXIES."), this);
    m_link = new QLabel(this);
    const QString address = QString::fromLatin1(kHomePageUrl).toUpper();
    m_link->setText(QStringLiteral("<a href=\"home\" style=\"color:#0000ff\">%1</a>")
                        .arg(address.toHtmlEscaped()));
    m_link->setTextFormat(Qt::RichText);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QLabel::linkActivated, this, [] { openHomePage(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(m_version);
    layout->addWidget(line);
    layout->addWidget(m_link);
    layout->addStretch();
}

}  // namespace orq::gui
