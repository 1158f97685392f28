#include "gui/shell/HeadlessAgentTakeover.h"

#include <signal.h>

#include <QElapsedTimer>
#include <QThread>

#include "control/ControlPaths.h"
#include "control/ExitRequest.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/SingleInstance.h"
#include "platform/InstanceLock.h"

namespace orq::gui {

Takeover offerToEndHeadlessAgent(SingleInstance& instance, const QString& dataDir, int waitMs) {
    using platform::InstanceLock;
    const InstanceLock::Holder holder = InstanceLock::holder(dataDir.toStdString());
    // The lock file's word is checked: a signal goes only to this user's running agent.
    if (holder.program != InstanceLock::kHeadlessAgent ||
        !InstanceLock::isRunningProgram(holder.pid, InstanceLock::kHeadlessAgent))
        return Takeover::NotTheAgent;
    const QString question =
        QStringLiteral(
            "THE HEADLESS AGENT (ORVANDELQUISTRAM-AGENT, PROCESS %1) HOLDS THE DATA "
            "DIRECTORY %2.\nEND IT AND START THE DESKTOP PROGRAM ON IT?")
            .arg(holder.pid)
            .arg(dataDir);
    if (!ask(nullptr, QStringLiteral("WARNING"), QString(), question)) return Takeover::Declined;
    // The control API ends the agent through its shutdown sequence: every data file is saved
    // before it lets go. Only when its socket does not answer (or another process serves it)
    // does a SIGTERM go to the lock holder checked above, which runs the same sequence.
    const control::ExitAnswer answer =
        control::requestExit(control::controlSocketPath(), holder.pid);
    const bool asked = answer == control::ExitAnswer::Ending ||
                       answer == control::ExitAnswer::Refused || ::kill(holder.pid, SIGTERM) == 0;
    if (asked) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            switch (instance.claim()) {
                case SingleInstance::Role::First:
                    return Takeover::Ended;
                case SingleInstance::Role::Error:
                    waited.invalidate();
                    break;
                case SingleInstance::Role::Second:
                    QThread::msleep(100);
                    continue;
            }
            break;
        }
    }
    showMessage(nullptr, QStringLiteral("ERROR"), QString(),
                QStringLiteral("THE HEADLESS AGENT DID NOT END. END IT WITH \"systemctl --user "
                               "stop orvandelquistram-agent\" OR SIGTERM TO PROCESS %1.")
                    .arg(holder.pid));
    return Takeover::Failed;
}

}  // namespace orq::gui
