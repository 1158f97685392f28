#pragma once
// A page whose content is not available in this build yet: shows its title only.

#include "gui/shell/Page.h"

namespace orq::gui {

class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(PageId id, const QString& title, QSize minimumSize, QWidget* parent = nullptr);
};

}  // namespace orq::gui
