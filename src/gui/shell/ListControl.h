#pragma once
// The list control of the pages that list proxies, chains or sources: a tooltip per column
// header, optionally fixed column widths, sorting by a clicked header.

#include <QTreeWidget>

namespace orq::gui {

// Stops double-clicks on a header divider from auto-sizing the column.
class HeaderDoubleClickBlocker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class ListControl : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListControl(QWidget* parent = nullptr);

    // Header columns with their widths; replaces any earlier columns.
    void setColumns(const QStringList& titles, const QList<int>& widths);
    // The column's header tooltip; an empty text uses the column's own title. False when the
    // column does not exist.
    bool addColumnTooltip(int column, const QString& text = QString());
    // Off: the user can neither drag nor double-click a column divider.
    void setResizable(bool resizable);
    bool resizable() const { return m_resizable; }
    void autoSizeColumns();

private:
    bool m_resizable = true;
    HeaderDoubleClickBlocker* m_blocker = nullptr;
};

}  // namespace orq::gui
