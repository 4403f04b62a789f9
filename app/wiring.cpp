#include "app/wiring.h"

#include "config/odbcchooser.h"
#include "core/widgets/statusbar.h"
#include "core/widgets/veltra.h"
#include "shell/modmenu.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QThread>

#include <memory>

namespace {
// While a server keeps the program waiting, its windows repaint and the status bar says what it
// waits for; no input is taken meanwhile (nothing may start while a step waits). A read that a
// repaint makes and that waits in turn leaves the telling to the outer wait.
void waitOnServer(const QString& waitingFor)
{
    if (QThread::currentThread() != qApp->thread())
        return;
    static bool inside = false;
    static std::unique_ptr<Status::CStatusText> told;
    if (inside)
        return;
    if (waitingFor.isEmpty()) {
        told.reset();
        return;
    }
    if (!told) {
        told = std::make_unique<Status::CStatusText>(waitingFor, Status::CStatusText::OnEnd::Restore);
        // A progress bar stands where the step's own text ended: it would cover this one. The
        // step's next report shows it again.
        Status::Progress(-1);
    }
    const QScopedValueRollback nested(inside, true);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

AppWiring::AppWiring()
    : m_prompts(&Prompts::Install, &m_prompter),
      m_status(&Status::Install, &gVeltra().StatusBar()),
      m_projects(&ProjectOpener::Install, &m_opener),
      m_networkHost(&NetworkHost::Install, &m_networkHostService),
      m_dataSources(&kdb::SetDataSourceChooser, &OdbcChooser::Choose),
      m_serverWaits(&kdb::SetServerWaiting, &waitOnServer),
      m_windows(&WindowCalls::Install, &m_windowCalls)
{
    AppViews::Install();
    // No box may stand hidden behind the splash window.
    m_prompter.SetBeforePrompt([] { modMenu::HideSplash(); });
}
