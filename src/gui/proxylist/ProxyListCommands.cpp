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
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "gui/proxylist/ExportDialog.h"
#include "gui/proxylist/ImportDialog.h"
#include "gui/proxylist/ProxyFilterDialog.h"
#include "gui/proxylist/ProxyListPage.h"
#include "gui/shell/GuiMessageSink.h"
#include "gui/shell/MessageBox.h"
#include "proxylist/FinderSettings.h"
#include "proxylist/StoreProxyList.h"
#include "proxylist/WebUpdateThread.h"

namespace orq::gui {

namespace {
const QString kImportFilter = QStringLiteral(
    "Text (*.txt);;HTML (*.html);;JSON (*.json);;YAML (*.yaml *.yml);;All Files (*.*)");
const QString kExportFilter = QStringLiteral("Text (*.txt);;HTML (*.html)");

// Imports write no event without a recorder, and post nothing without a notifier.
class NoEvents : public EventRecorder {
public:
    void record(uint8_t, const std::string&) override {}
};

// What an import from the page writes to: its proxy list, countries, log, notifier and a
// message sink; what the page was given no service for gets a silent stand-in.
class PageImport {
public:
    PageImport(const ProxyListPage::Services& s, MessageSink& messages)
        : m_list(*s.proxies),
          m_countries(*s.countries),
          m_context{
              m_list,          &m_countries,
              recorder(s.log), s.notifier ? *s.notifier : static_cast<UiNotifier&>(m_noNotifier),
              messages,        s.settings->checkProxiesAutomatically.load() != 0} {}
    PageImport(const PageImport&) = delete;
    PageImport& operator=(const PageImport&) = delete;

    ImportContext& context() { return m_context; }

private:
    EventRecorder& recorder(EventLogFormatter* log) {
        if (!log) return m_noEvents;
        return m_events.emplace(*log);
    }

    StoreProxyList m_list;
    const CountryLookup m_countries;
    NoEvents m_noEvents;
    std::optional<LogEventRecorder> m_events;
    NullUiNotifier m_noNotifier;
    ImportContext m_context;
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
    StderrMessageSink noSink;
    PageImport import(m_s, m_s.messages ? *m_s.messages : static_cast<MessageSink&>(noSink));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A file that cannot be read ends the command without a message.
    importProxyFile(path.toStdString(), settings, import.context());
    QGuiApplication::restoreOverrideCursor();
    refresh();
    tellIfListFull();
}

void ProxyListPage::tellIfListFull() {
    // Nothing more can be added: said once per command rather than left unsaid.
    if (m_s.proxies->count() > ProxyBatch::kLastCountForAdding)
        showMessage(this, QStringLiteral("WARNING"), QString(),
                    QString::fromLatin1(kProxyListFullText));
}

void ProxyListPage::importWebProxies() {
    int filterIndex = 0;
    const QString path = chooseFile(false, kImportFilter, filterIndex);
    if (path.isEmpty()) return;
    // The wrong-format message goes through the page's own box.
    GuiMessageSink sink(this);
    PageImport import(m_s, sink);
    importWebProxyFile(path.toStdString(), import.context());
    refresh();
}

void ProxyListPage::pasteProxies() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        showMessage(this, QStringLiteral("ORVANDELQUISTRAM"), QString(),
                    QStringLiteral("CF_TEXT FORMAT IS UNAVAILABLE"), ProgramIcon::Message);
        return;
    }
    const std::string text = data->text().toLatin1().toStdString();
    StoreProxyList list(*m_s.proxies);
    ImportTally tally;
    orq::pasteProxies(text, list, &tally);
    if (m_s.messages) m_s.messages->showMessage(kImportTitle, importSummary(tally));
    refresh();
    tellIfListFull();
}

void ProxyListPage::exportProxies() {
    const std::vector<ProxyPtr> selected = selection();
    if (selected.empty()) return;
    ExportDialog dialog(exportSettingsFrom(*m_s.settings), this);
    if (runDialog(dialog) != QDialog::Accepted) return;
    const ExportSettings settings = dialog.settings();
    storeExportSettings(*m_s.settings, settings);
    int filterIndex = 0;
    const bool fields = settings.format == ExportFormat::Fields;
    const QString name = chooseFile(
        true, fields ? kExportFilter : QString::fromStdString(exportFilter(settings.format)),
        filterIndex);
    if (name.isEmpty()) return;
    const std::string path = fields ? exportFileName(name.toStdString(), filterIndex)
                                    : exportFileName(name.toStdString(), settings.format);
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
    const Settings& settings = *m_s.settings;
    dialog.showMeasuredConditions(!settings.speedTestUrl.get().empty() ||
                                  !settings.siteTestUrl.get().empty() || m_filter.fasterThanKiBs ||
                                  m_filter.siteOkOnly);
    dialog.setFilter(m_filter);
    if (runDialog(dialog) == QDialog::Accepted) {
        m_filter = dialog.filter();
        m_filterTypeNames = dialog.typeNames();
        refresh();
    }
    m_removeFilter->setEnabled(!isFilterEmpty(m_filter) &&
                               checkPhase() == checking::CheckPhase::Idle);
}

void ProxyListPage::removeFilter() {
    m_filter = ProxyFilter{};
    m_filterTypeNames.clear();
    refresh();
    m_removeFilter->setEnabled(false);
}

}  // namespace orq::gui
