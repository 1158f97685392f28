#include "PlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orq::gui {

PlaceholderPage::PlaceholderPage(PageId id, const QString& title, QSize minimumSize,
                                 QWidget* parent)
    : Page(id, minimumSize, parent) {
    auto* label = new QLabel(title, this);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addStretch();
}

}  // namespace orq::gui
