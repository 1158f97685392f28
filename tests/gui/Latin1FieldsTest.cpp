// Fields stored one byte a character (proxy login and password, chain name) refuse characters
// beyond Latin-1 with a message, instead of saving them as '?'.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "gui/chains/ChainEditorDialog.h"
#include "gui/proxylist/ProxyEditDialog.h"
#include "gui/shell/Latin1Field.h"
#include "gui/shell/MessageBox.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {
// Key presses carrying these characters, as an input method sends them.
void type(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

using orq::test::QuietSink;
}  // namespace

class Latin1FieldsTest : public QObject {
    Q_OBJECT
private:
    // Types Latin-1 text, then a character beyond it, then pastes a text holding one: the field
    // keeps the Latin-1 text, and each refusal says why once.
    static void refusesBeyondLatin1(QLineEdit* field, const QString& what) {
        MessageBoxHook::clear();
        field->setFocus();
        type(field, QString::fromUtf8("Jos\xC3\xA9"));  // é is Latin-1
        QCOMPARE(field->text(), QString::fromUtf8("Jos\xC3\xA9"));
        QVERIFY(MessageBoxHook::shown().empty());
        type(field, QString::fromUtf8("\xD0\xB6"));  // Cyrillic zhe
        QCOMPARE(field->text(), QString::fromUtf8("Jos\xC3\xA9"));
        QCOMPARE(int(MessageBoxHook::shown().size()), 1);
        QCOMPARE(MessageBoxHook::shown().front().message, latin1OnlyMessage(what, QChar(0x0436)));
        QVERIFY(MessageBoxHook::shown().front().message.startsWith(what + " CAN HOLD LATIN-1"));
        field->selectAll();
        field->insert(QString::fromUtf8("pa\xE2\x82\xACss"));  // the euro sign is not Latin-1
        QCOMPARE(field->text(), QString::fromUtf8("Jos\xC3\xA9"));
        QCOMPARE(int(MessageBoxHook::shown().size()), 2);
    }

private slots:
    void init() {
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() { MessageBoxHook::deactivate(); }

    void proxyLoginAndPasswordKeepWhatIsStored() {
        Proxy record;
        record.host = "10.0.0.1";
        record.port = 1080;
        record.types = kTypeSocks5Auth;
        ProxyEditDialog dialog(record, QStringLiteral("NEW"), true, false);
        dialog.show();
        refusesBeyondLatin1(dialog.loginEdit(), QStringLiteral("LOGIN"));
        refusesBeyondLatin1(dialog.passwordEdit(), QStringLiteral("PASSWORD"));
        MessageBoxHook::clear();
        dialog.okButton()->click();
        QVERIFY(MessageBoxHook::shown().empty());
        QCOMPARE(record.login, std::string("Jos\xE9"));  // stored as Latin-1, no '?'
        QCOMPARE(record.password, std::string("Jos\xE9"));
    }

    void chainNameKeepsWhatIsStored() {
        QTemporaryDir dir;
        QuietSink sink;
        ProxyStore proxies(dir.path().toStdString(), sink);
        ChainStore chains(dir.path().toStdString(), sink, proxies);
        Settings settings;
        settings.applyDefaults();
        Proxy link;
        link.host = "127.0.0.1";
        link.port = 3128;
        link.types = kTypeHttp;
        link.state = kProxyGood;
        const ProxyPtr proxy = proxies.addNew(link);
        const ChainPtr chain = chains.addNewChain("CHAIN", 40000, kChainStopped, kTypeHttp, 0, 0, 1,
                                                  1, 0, {proxy->id});
        ChainEditorDialog dialog(chains, proxies, settings, chain, QStringLiteral("1"));
        dialog.show();
        dialog.nameEdit()->clear();
        refusesBeyondLatin1(dialog.nameEdit(), QStringLiteral("NAME"));
        MessageBoxHook::clear();
        dialog.okButton()->click();
        QVERIFY2(MessageBoxHook::shown().empty(),
                 qPrintable(MessageBoxHook::shown().front().message));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(chain->name, std::string("Jos\xE9"));
    }
};

QTEST_MAIN(Latin1FieldsTest)
#include "Latin1FieldsTest.moc"
