// The proxy filter dialog: captions by mode, what a preset filter ticks, the list texts and
// type names OK gives back, the port correction and the carried faster-than limit.
#include <QPushButton>
#include <QTest>

#include "NumberTyping.h"
#include "core/CountryTable.h"
#include "gui/proxylist/ProxyFilterDialog.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/NumberEdit.h"

using namespace orq;
using namespace orq::gui;
using orq::gui::test::typeNumber;

namespace {
CountryTable countries() {
    const std::string rows =
        "276; DE; DEU; Germany\n250; FR; FRA; France\n840; US; USA; United States\n";
    CountryTable table;
    table.loadFromTexts(&rows, &rows);
    return table;
}

QStringList ticked(ListControl* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << list->topLevelItem(i)->text(2);
    return out;
}

void tick(ListControl* list, const QString& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2) == text)
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
}
}  // namespace

class ProxyFilterDialogTest : public QObject {
    Q_OBJECT
private slots:
    void captionsByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("ok");
        QTest::newRow("list") << 1 << "PROXY FILTER"
                              << "FILTER";
        QTest::newRow("add from list") << 2 << "PROXY FILTER"
                                       << "FILTER";
        QTest::newRow("random link") << 3 << "SET FILTER SETTINGS FOR RANDOM PROXY"
                                     << "ADD RANDOM PROXY";
    }
    void captionsByMode() {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(QString, ok);
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        dialog.setMode(ProxyFilterDialog::Mode(mode));
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.okButton()->text(), ok);
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("CANCEL"));
    }

    void listsAndHeaders() {
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 1);
        QCOMPARE(dialog.anonymityList()->topLevelItemCount(), 4);
        QCOMPARE(dialog.typeList()->topLevelItemCount(), 6);
        QCOMPARE(dialog.locationList()->topLevelItemCount(), 3);
        // Display form 1: two-letter codes, numbered from 1 in table order.
        QCOMPARE(dialog.locationList()->topLevelItem(1)->text(2), QStringLiteral("FR"));
        QCOMPARE(dialog.locationList()->topLevelItem(1)->text(1), QStringLiteral("2"));
        QCOMPARE(dialog.locationList()->headerItem()->text(0), QStringLiteral("SELECT"));
        QCOMPARE(dialog.locationList()->headerItem()->toolTip(0),
                 QStringLiteral("SELECTED COUNTRIES"));
        QCOMPARE(dialog.typeList()->headerItem()->text(1), QStringLiteral("N"));
        QCOMPARE(dialog.typeList()->headerItem()->toolTip(0), QStringLiteral("SELECTED"));
        QCOMPARE(dialog.typeList()->topLevelItem(5)->text(2), QStringLiteral("SOCKS5AUTH"));
        ProxyFilterDialog byName(table, 3);
        QCOMPARE(byName.locationList()->topLevelItem(2)->text(2), QStringLiteral("United States"));
    }

    // A preset ticks by exact name: ",UNKNOWN," ticks only UNKNOWN, ",HIGH ANONYMOUS," does
    // not tick ANONYMOUS.
    void presetTicks() {
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        ProxyFilter f;
        f.ipMask = 0xC0A8FFFFu;
        f.port = 3128;
        f.anonymities = ",UNKNOWN,HIGH ANONYMOUS,";
        f.types = ",SOCKS4A,";
        f.locations = ",US,DE,";
        dialog.setFilter(f);
        QCOMPARE(dialog.ipMaskEdit()->text(), QStringLiteral("192.168.255.255"));
        QCOMPARE(dialog.portEdit()->text(), QStringLiteral("3128"));
        QCOMPARE(ticked(dialog.anonymityList()), QStringList({"HIGH ANONYMOUS", "UNKNOWN"}));
        QCOMPARE(ticked(dialog.typeList()), QStringList({"SOCKS4A"}));
        QCOMPARE(ticked(dialog.locationList()), QStringList({"Germany", "United States"}));
    }

    // OK builds the lists in dialog order whatever the order of ticking, and keeps the
    // faster-than limit the caller set.
    void okGivesListsInDialogOrder() {
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        ProxyFilter preset;
        preset.fasterThan = 16000;
        dialog.setFilter(preset);
        tick(dialog.typeList(), "SOCKS5");
        tick(dialog.typeList(), "HTTP");
        tick(dialog.locationList(), "United States");
        tick(dialog.locationList(), "France");
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const ProxyFilter f = dialog.filter();
        QCOMPARE(f.types, std::string(",HTTP,SOCKS5,"));
        QCOMPARE(f.locations, std::string(",FR,US,"));
        QCOMPARE(f.anonymities, std::string());
        QCOMPARE(f.ipMask, 0xFFFFFFFFu);
        QCOMPARE(f.port, 0u);
        QCOMPARE(f.fasterThan, 16000u);
        QCOMPARE(dialog.typeNames(), (std::vector<std::string>{"HTTP", "SOCKS5"}));
    }

    void portCorrection_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("port");
        QTest::newRow("above") << "70000" << 65535u;
        QTest::newRow("top") << "65535" << 65535u;
        QTest::newRow("zero") << "0" << 0u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("inside") << "8080" << 8080u;
    }
    void portCorrection() {
        QFETCH(QString, typed);
        QFETCH(uint, port);
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        typeNumber(dialog.portEdit(), typed);
        QCOMPARE(dialog.filter().port, port);
        if (!typed.isEmpty()) QCOMPARE(dialog.portEdit()->text(), QString::number(port));
    }

    void ipMaskReading_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint>("mask");
        QTest::newRow("dotted") << "10.0.255.255" << 0x0A00FFFFu;
        QTest::newRow("part above 255") << "10.300.1.1" << 0x0AFF0101u;
        QTest::newRow("short") << "10.1" << 0x0A010000u;
        QTest::newRow("empty") << "" << 0u;
    }
    void ipMaskReading() {
        QFETCH(QString, typed);
        QFETCH(uint, mask);
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        dialog.ipMaskEdit()->setText(typed);
        QCOMPARE(dialog.filter().ipMask, mask);
    }

    void cancelRejects() {
        const CountryTable table = countries();
        ProxyFilterDialog dialog(table, 3);
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(ProxyFilterDialogTest)
#include "ProxyFilterDialogTest.moc"
