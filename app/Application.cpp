#include "app/Application.h"

#include "app/QtDialogs.h"
#include "forms/AboutWindow.h"
#include "forms/ApplicationLook.h"
#include "forms/MainWindow.h"
#include "forms/Placement.h"
#include "sound/SoundFonts.h"
#include "sound/SoundPlayer.h"
#include "sound/WebAudio.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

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

Application::Application(int& argc, char** argv, const FilePath& soundFont) : m_qt(beforeTheApplication(argc), argv)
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
    m_soundFonts = std::make_unique<SoundFontChoice>(SoundFontChoice::userSettingsFile(), soundFontFolders());
    if (!soundFont.isEmpty())
        m_soundFonts->useForThisRun(soundFont);
    m_player = makeSdlSoundPlayer();
    m_mainWindow = std::make_unique<MainWindow>(*m_dialogs, *m_player);
    m_mainWindow->setSoundFontChoice(m_soundFonts.get());
    m_mainWindow->setWebAudioExporter(exportWebAudio);
    // Transient for the main window: a window manager that lets the modal about window be
    // minimised minimises the main window with it, rather than leaving it up and dead to clicks.
    m_aboutWindow = std::make_unique<AboutWindow>(m_mainWindow.get());
    m_mainWindow->setAboutWindow(m_aboutWindow.get());
}

Application::~Application() = default;

int Application::run()
{
    placeOnScreen(m_mainWindow.get());
    m_mainWindow->show();
    return m_qt.exec();
}

void openWhenShown(MainWindow& form, const FilePath& soundFile)
{
    QTimer::singleShot(0, &form, [&form, soundFile] { form.openSoundFile(soundFile); });
}

} // namespace tunewick
