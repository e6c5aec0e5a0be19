#include "forms/ExportRun.h"

#include "forms/CloseRequest.h"
#include "system/TextEncoding.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tunewick {

namespace {

// Cancel, Esc and the close box only ask the export to stop; the dialog stays up until it has,
// so the window is not used while a half-written file is still being removed.
class ExportProgressDialog : public QProgressDialog {
public:
    explicit ExportProgressDialog(QWidget* window) : QProgressDialog(window)
    {
        // QProgressDialog connects the two by name.
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    }

    void reject() override { emit canceled(); }
};

} // namespace

ExportRun::ExportRun(QWidget* window, const WebAudioExporter& exporter, const WebAudioExport& job, Ended ended)
    : m_dialog(std::make_unique<ExportProgressDialog>(window))
    , m_bar(new QProgressBar)
    , m_ended(std::move(ended))
{
    m_dialog->setObjectName(QStringLiteral("exportProgress"));
    m_dialog->setWindowTitle(QStringLiteral("Export Web Audio"));
    // QProgressDialog::setValue would spin a nested event loop in a modal dialog; the bar is
    // set directly instead.
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_dialog->setBar(m_bar);
    setLabel(QStringLiteral("Exporting %1…").arg(toUi(job.output().fileName())));
    m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumWidth(300);
    connect(m_dialog.get(), &QProgressDialog::canceled, this, &ExportRun::cancel);
    m_closeRequests = std::make_unique<CloseRequestWatch>(*window);
    m_signals = std::make_unique<StopSignals>();
    m_signalNotifier = std::make_unique<QSocketNotifier>(m_signals->fd(), QSocketNotifier::Read);
    connect(m_signalNotifier.get(), &QSocketNotifier::activated, this, [this] {
        m_signalNotifier->setEnabled(false);
        if (m_signals->received() != 0)
            cancel();
    });

    m_worker.reset(QThread::create([this, exporter, job] {
        try {
            exporter(job, [this](double fraction) { return reportProgress(fraction); });
        } catch (...) {
            m_error = std::current_exception();
        }
    }));
    connect(m_worker.get(), &QThread::finished, this, &ExportRun::finish);
    m_worker->start();
    m_dialog->show();
}

ExportRun::~ExportRun()
{
    m_cancelled = true;
    m_worker->wait();
}

bool ExportRun::reportProgress(double fraction)
{
    // At most a hundred updates reach the window, however often the exporter reports.
    const int percent = std::clamp(static_cast<int>(std::floor(fraction * 100)), 0, 100);
    if (percent != m_percentShown) {
        m_percentShown = percent;
        QMetaObject::invokeMethod(
            this, [this, percent] { showProgress(percent); }, Qt::QueuedConnection);
    }
    return !m_cancelled;
}

void ExportRun::showProgress(int percent)
{
    if (m_dialog)
        m_bar->setValue(percent);
}

void ExportRun::cancel()
{
    if (!m_dialog || m_cancelled)
        return;
    m_cancelled = true;
    setLabel(QStringLiteral("Cancelling…"));
    if (auto* button = m_dialog->findChild<QPushButton*>())
        button->setEnabled(false);
}

void ExportRun::setLabel(const QString& text)
{
    m_dialog->setLabelText(text);
    // A screen reader names the bar by what the label says, and reads it with the dialog.
    m_bar->setAccessibleName(text);
    m_dialog->setAccessibleDescription(text);
}

void ExportRun::offerWhileRunning(QAction* action)
{
    if (m_dialog)
        m_dialog->addAction(action);
}

void ExportRun::finish()
{
    m_worker->wait();
    m_dialog.reset();
    m_closeRequests.reset();
    m_running = false;
    const int signal = m_signals->received();
    m_signalNotifier.reset();
    m_signals.reset();
    if (signal != 0)
        StopSignals::endProgram(signal);
    m_ended(m_error);
}

} // namespace tunewick
