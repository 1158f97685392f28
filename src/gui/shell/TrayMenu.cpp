#include "TrayMenu.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace orq::gui {

namespace {
constexpr int kItemHeight = 20;
constexpr int kTitleHeight = 25;
constexpr int kSeparatorHeight = 6;
}  // namespace

TrayMenuStyle::TrayMenuStyle() : QProxyStyle(nullptr) {}

QSize TrayMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                      const QSize& size, const QWidget* widget) const {
    if (type != CT_MenuItem) return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {10, kSeparatorHeight};
    const int check = pixelMetric(PM_IndicatorWidth, option, widget);
    const int text = item->fontMetrics.horizontalAdvance(item->text);
    const int width = (check + 7) + 25 + std::max(100, text);
    return {width, item->text == QLatin1String(kTrayTitle) ? kTitleHeight : kItemHeight};
}

void TrayMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = item->rect;
    const QPalette& pal = item->palette;
    painter->save();
    painter->fillRect(r, pal.color(QPalette::Window));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const int y = r.center().y();
        painter->setPen(pal.color(QPalette::Dark));
        painter->drawLine(r.left() + 2, y, r.right() - 2, y);
        painter->setPen(pal.color(QPalette::Light));
        painter->drawLine(r.left() + 2, y + 1, r.right() - 2, y + 1);
    } else if (item->text == QLatin1String(kTrayTitle)) {
        QLinearGradient band(r.topLeft(), r.topRight());
        band.setColorAt(0, QColor(0x0d, 0x47, 0xa1));
        band.setColorAt(1, QColor(0x64, 0xb5, 0xf6));
        painter->fillRect(r, band);
        QFont bold = item->font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::white);
        painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, item->text);
    } else {
        const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
        if (selected) {
            painter->fillRect(r, pal.color(QPalette::Highlight));
            painter->setPen(pal.color(QPalette::Dark));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        QColor text = pal.color(QPalette::WindowText);
        if (!(item->state & State_Enabled))
            text = pal.color(QPalette::Disabled, QPalette::WindowText);
        else if (selected)
            text = pal.color(QPalette::HighlightedText);
        else if (item->text == QLatin1String(kTrayLink))
            text = QColor(0, 0, 255);
        painter->setPen(text);
        painter->setFont(item->font);
        const int margin = pixelMetric(PM_IndicatorWidth, option, widget) + 7;
        painter->drawText(
            r.adjusted(margin, 0, 0, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic,
            item->text);
    }
    painter->restore();
}

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
    m_style = new TrayMenuStyle;
    m_style->setParent(this);
    setStyle(m_style);
    QAction* title = addAction(QString::fromLatin1(kTrayTitle));
    title->setEnabled(false);
    auto add = [this](const char* text) { return addAction(QString::fromLatin1(text)); };
    m_actions.settings = add("SETTINGS");
    m_actions.proxies = add("PROXIES");
    m_actions.chains = add("SERVICES");
    m_actions.logs = add("LOGS");
    addSeparator();
    m_actions.about = add("ABOUT");
    m_actions.help = add("HELP");
    m_actions.exit = add("EXIT");
    addSeparator();
    m_actions.turn = add("TURN ON");
    addSeparator();
    m_actions.homePage = add(kTrayLink);
}

void TrayMenu::setAgentOn(bool on) {
    m_actions.turn->setText(QStringLiteral("TURN ") +
                            (on ? QStringLiteral(" - OFF") : QStringLiteral(" - ON")));
}

}  // namespace orq::gui
