// The proxy list page's commands that bring proxies in or write them out (IMPORT, IMPORT WEB
// PROXIES, PASTE, EXPORT) and its view filter.
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <optional>

#include "core/CountryTable.h"
#include "core/MessageSink.h"
#include "core/ProxyFilterMatch.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "proxylist/ExportDialog.h"
#include "proxylist/FinderSettings.h"
#include "proxylist/ImportDialog.h"
#include "proxylist/ProxyFilterDialog.h"
#include "proxylist/ProxyListPage.h"
#include "proxylist/StoreProxyList.h"
#include "shell/MessageBox.h"

namespace orq::gui {

namespace {
const QString kImportFilter = QStringLiteral("Text (*.txt);;HTML (*.html);;All Files (*.*)");
const QString kExportFilter = QStringLiteral("Text (*.txt);;HTML (*.html)");

// Imports write no event without a recorder, and post nothing without a notifier.
class NoEvents : public EventRecorder {
public:
    void record(uint8_t, const std::string&) override {}
};
}  // namespace

QString ProxyListPage::chooseFile(bool save, const QString& filter, int& filterIndex) {
    if (m_chooseFile) return m_chooseFile(save, filter, filterIndex);
    const QString folder = QString::fromStdString(m_s.settings->installDir);
    QString selected;
    const QString name =
        save ? QFileDialog::getSaveFileName(this, QString(), folder, filter, &selected)
             : QFileDialog::getOpenFileName(this, QString(), folder, filter, &selected);
    filterIndex = int(filter.split(QStringLiteral(";;")).indexOf(selected));
    if (filterIndex < 0) filterIndex = 0;
    return name;
}

void ProxyListPage::importProxies() {
    ImportDialog dialog(importSettingsFrom(*m_s.settings), this);
    if (runDialog(dialog) != QDialog::Accepted) return;
    const ImportSettings settings = dialog.settings();
    storeImportSettings(*m_s.settings, settings);
    int filterIndex = 0;
    const QString path = chooseFile(false, kImportFilter, filterIndex);
    if (path.isEmpty()) return;
    StoreProxyList list(*m_s.proxies);
    const CountryLookup countries(*m_s.countries);
    NoEvents noEvents;
    std::optional<LogEventRecorder> events;
    if (m_s.log) events.emplace(*m_s.log);
    NullUiNotifier noNotifier;
    StderrMessageSink noSink;
    ImportContext context{list,
                          &countries,
                          events ? static_cast<EventRecorder&>(*events) : noEvents,
                          m_s.notifier ? *m_s.notifier : static_cast<UiNotifier&>(noNotifier),
                          m_s.messages ? *m_s.messages : static_cast<MessageSink&>(noSink),
                          m_s.settings->checkProxiesAutomatically.load() != 0};
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A file that cannot be read ends the command without a message.
    importProxyFile(path.toStdString(), settings, context);
    QGuiApplication::restoreOverrideCursor();
    refresh();
}

void ProxyListPage::importWebProxies() {
    int filterIndex = 0;
    const QString path = chooseFile(false, kImportFilter, filterIndex);
    if (path.isEmpty()) return;
    StoreProxyList list(*m_s.proxies);
    const CountryLookup countries(*m_s.countries);
    NoEvents noEvents;
    std::optional<LogEventRecorder> events;
    if (m_s.log) events.emplace(*m_s.log);
    NullUiNotifier noNotifier;
    // The wrong-format message goes through the page's own box.
    class PageSink : public MessageSink {
    public:
        explicit PageSink(QWidget* page) : m_page(page) {}
        void showMessage(const std::string& title, const std::string& text) override {
            gui::showMessage(m_page, QString::fromStdString(title), QString(),
                             QString::fromStdString(text), kIconMessage);
        }

    private:
        QWidget* m_page;
    } sink(this);
    ImportContext context{list,
                          &countries,
                          events ? static_cast<EventRecorder&>(*events) : noEvents,
                          m_s.notifier ? *m_s.notifier : static_cast<UiNotifier&>(noNotifier),
                          sink,
                          m_s.settings->checkProxiesAutomatically.load() != 0};
    importWebProxyFile(path.toStdString(), context);
    refresh();
}

void ProxyListPage::pasteProxies() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        showMessage(this, QStringLiteral("ORVANDELQUISTRAM"), QString(),
                    QStringLiteral("CF_TEXT FORMAT IS UNAVAILABLE"), kIconMessage);
        return;
    }
    const std::string text = data->text().toLatin1().toStdString();
    StoreProxyList list(*m_s.proxies);
    orq::pasteProxies(text, list);
    refresh();
}

void ProxyListPage::exportProxies() {
    const std::vector<ProxyPtr> selected = selection();
    if (selected.empty()) return;
    ExportDialog dialog(exportSettingsFrom(*m_s.settings), this);
    if (runDialog(dialog) != QDialog::Accepted) return;
    const ExportSettings settings = dialog.settings();
    storeExportSettings(*m_s.settings, settings);
    int filterIndex = 0;
    const QString name = chooseFile(true, kExportFilter, filterIndex);
    if (name.isEmpty()) return;
    const std::string path = exportFileName(name.toStdString(), filterIndex);
    std::vector<const Proxy*> proxies;
    proxies.reserve(selected.size());
    for (const ProxyPtr& p : selected) proxies.push_back(p.get());
    // Written to a temporary file and renamed: a failed write leaves any old file whole.
    writeExportFile(path, proxies, settings);
    refresh();
}

void ProxyListPage::setFilter() {
    ProxyFilterDialog dialog(*m_s.countries, int(m_s.settings->locationDisplayForm.load()), this);
    dialog.setMode(ProxyFilterDialog::Mode::ListFilter);
    dialog.setFilter(m_filter);
    if (runDialog(dialog) == QDialog::Accepted) {
        m_filter = dialog.filter();
        m_filterTypeNames = dialog.typeNames();
        refresh();
    }
    m_removeFilter->setEnabled(!isFilterEmpty(m_filter) && checkState() == CheckState::Idle);
}

void ProxyListPage::removeFilter() {
    m_filter = ProxyFilter{};
    m_filterTypeNames.clear();
    refresh();
    m_removeFilter->setEnabled(false);
}

}  // namespace orq::gui
