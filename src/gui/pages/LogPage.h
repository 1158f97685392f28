#pragma once
// The log page: events newest first, filtered by kind and origin, searched with FIND, cleared
// by kind with CLEAR, refreshed when new events arrive.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui/shell/Page.h"

class QTreeWidgetItem;

namespace orq {
class Settings;
class EventLogStore;
struct EventView;
}  // namespace orq

namespace orq::gui {

class LogList;

class LogPage : public Page {
    Q_OBJECT
public:
    LogPage(Settings& settings, EventLogStore& events, QWidget* parent = nullptr);

    // New events: a moment later they are added above the rows shown (addNewEvents).
    void handleMessage(const ui::Message& message) override;

    // Fills the list; without force only when "SHOW NEW EVENTS IN LOG" is ticked.
    void fill(bool force = false);
    // When "SHOW NEW EVENTS IN LOG" is ticked: the events that came since the last look get
    // their rows, the rows of events trimmed away go; the other rows, the selection and the
    // scroll place stay. Fills the list instead when events went from its middle.
    void addNewEvents();
    void find();
    void clearEvents();

    LogList* list() const { return m_list; }
    QLineEdit* searchEdit() const { return m_search; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* clearButton() const { return m_clear; }
    QCheckBox* showNewEvents() const { return m_showNew; }
    // SHOW (requests), SHOW ERRORS, SHOW PROXY LIST UPDATES, SHOW PROXY CHECKING.
    QCheckBox* showBox(int i) const { return m_show[i]; }
    QComboBox* originFilter() const { return m_origin; }
    QComboBox* clearKind() const { return m_kind; }

    // The remembered search match (event index in the store, character range).
    int rememberedEvent() const { return m_matchEvent; }
    int rememberedStart() const { return m_matchStart; }
    int rememberedEnd() const { return m_matchEnd; }

    // Room for every control at its text's width, at least the declared 550 x 400.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Places {
        int showWidth, originX, originWidth, kindWidth, boxWidth, newWidth;
    };
    Places places() const;

private:
    void filterClicked(int box);
    bool typeShown(int type) const;
    bool passes(const EventView& e, int origin) const;
    QTreeWidgetItem* makeRow(const EventView& e, uint64_t number) const;

    Settings& m_settings;
    EventLogStore& m_events;
    LogList* m_list;
    QLineEdit* m_search;
    QPushButton* m_find;
    QPushButton* m_refresh;
    QGroupBox* m_outerGroup;
    QGroupBox* m_filterGroup;
    QCheckBox* m_showNew;
    QCheckBox* m_show[4];
    QComboBox* m_origin;
    QPushButton* m_clear;
    QComboBox* m_kind;
    int m_matchEvent = 0;
    int m_matchStart = 0;
    int m_matchEnd = 0;
    // New-event notices arrive once per event; a burst of them updates the list once.
    QTimer m_newEvents;
    bool m_filled = false;
    uint64_t m_nextNumber = 0;  // the running number of the first event not looked at yet
    uint64_t m_reshuffles = 0;
};

}  // namespace orq::gui
