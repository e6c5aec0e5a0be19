#include "Application.h"

#include "Look.h"
#include "MPUnit.h"
#include "Placement.h"
#include "QtDialogs.h"
#include "SoundPlayer.h"
#include "WebAudio.h"
#include "about.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QScreen>

namespace tunewick {

QString applicationTitle(const QString& programFile)
{
    const QString name = QFileInfo(programFile).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

namespace {

// What must happen before the application object exists, run as its arguments are passed.
int& beforeTheApplication(int& argc)
{
    prepareApplicationLook();
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv) : m_qt(beforeTheApplication(argc), argv)
{
    // The accessibility bridge joins the session bus as the first widget is made, and start-up
    // waits for it (with no bus, while dbus-launch is looked for). Joined here on another
    // thread, the bus is ready by then, or nearly: the fonts load meanwhile.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        m_sessionBus = std::jthread([] { (void)QDBusConnection::sessionBus(); });
    applyApplicationLook(m_qt);
    m_dialogs = std::make_unique<QtDialogs>(applicationTitle(QCoreApplication::applicationFilePath()));
    // Nothing of audio is loaded yet: that waits for the first Open.
    m_player = makeSdlSoundPlayer();
    PlayForm = std::make_unique<TPlayForm>(*m_dialogs, *m_player);
    PlayForm->setWebAudioExporter(exportWebAudio);
    AboutForm = std::make_unique<TAboutForm>();
    PlayForm->setAboutForm(AboutForm.get());
}

Application::~Application() = default;

int Application::run()
{
    placeOnScreen(PlayForm.get());
    PlayForm->show();
    return m_qt.exec();
}

} // namespace tunewick
