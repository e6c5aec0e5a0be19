#pragma once

#include "sound/WebAudio.h"
#include "system/StopSignals.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QProgressBar;
class QSocketNotifier;
class QProgressDialog;
class QThread;
class QWidget;

namespace tunewick {

class CloseRequestWatch;

// One export on a worker thread, behind a progress dialog over the window with Cancel. The
// window's event loop goes on meanwhile; the dialog keeps its input away until the end.
class ExportRun : public QObject {
    Q_OBJECT

public:
    // Runs on the window's thread when the export has ended: with nothing on success, else with
    // what the exporter raised (ExportCancelled after Cancel). It must not destroy the run.
    using Ended = std::function<void(std::exception_ptr error)>;

    // Starts at once.
    ExportRun(QWidget* window, const WebAudioExporter& exporter, const WebAudioExport& job, Ended ended);
    // An export still running is cancelled and waited for.
    ~ExportRun() override;
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    bool isRunning() const { return m_running; }
    // Asks the export to stop, as the dialog's Cancel does.
    void cancel();
    // An action of the window that stays at hand while the dialog is up (Quit).
    void offerWhileRunning(QAction* action);

private:
    // On the worker thread.
    bool reportProgress(double fraction);
    void showProgress(int percent);
    void setLabel(const QString& text);
    void finish();

    std::unique_ptr<QProgressDialog> m_dialog;
    QProgressBar* m_bar;
    std::unique_ptr<QThread> m_worker;
    Ended m_ended;
    std::exception_ptr m_error;
    std::atomic<bool> m_cancelled = false;
    // SIGINT, SIGTERM and SIGHUP stop the export, and end the program once it has stopped.
    std::unique_ptr<StopSignals> m_signals;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    // The window's close box still asks it to close, which stops the export.
    std::unique_ptr<CloseRequestWatch> m_closeRequests;
    // Only the worker reads and writes it.
    int m_percentShown = 0;
    bool m_running = true;
};

} // namespace tunewick
