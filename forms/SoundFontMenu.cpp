#include "forms/SoundFontMenu.h"

#include "forms/Dialogs.h"
#include "forms/GuardedHandler.h"
#include "sound/SoundFonts.h"
#include "system/TextEncoding.h"

#include <QActionGroup>
#include <QMenu>

namespace tunewick {

SoundFontMenu::SoundFontMenu(QMenu& menu, SoundFontChoice& choice, Dialogs& dialogs,
                             std::function<void(const FilePath&)> chosen)
    : QObject(&menu)
    , m_menu(menu)
    , m_choice(choice)
    , m_dialogs(dialogs)
    , m_chosen(std::move(chosen))
{
    // Banks come and go with packages: what the menu shows is what is installed as it opens.
    connect(&m_menu, &QMenu::aboutToShow, this, &SoundFontMenu::fill);
    fill();
}

void SoundFontMenu::fill()
{
    m_menu.clear();
    auto* group = new QActionGroup(&m_menu);
    const FilePath inUse = m_choice.current();
    for (const SoundFontFile& file : m_choice.offered()) {
        // A name is shown as it is, an ampersand too.
        QAction* entry = m_menu.addAction(QString(file.name).replace(u'&', QStringLiteral("&&")));
        entry->setCheckable(true);
        entry->setChecked(file.path == inUse);
        entry->setToolTip(toUi(file.path));
        entry->setStatusTip(toUi(file.path));
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, path = file.path] { pick(path); });
    }
    if (!m_menu.isEmpty())
        m_menu.addSeparator();
    QAction* other = m_menu.addAction(QStringLiteral("&Other…"));
    other->setObjectName(QStringLiteral("otherSoundFontAction"));
    connect(other, &QAction::triggered, this, &SoundFontMenu::pickOther);
}

void SoundFontMenu::pick(const FilePath& path)
{
    runGuarded(m_dialogs, [&] {
        const FilePath before = m_choice.current();
        // Refused, the last choice stays, and so does the menu's check.
        try {
            m_choice.choose(path);
        } catch (...) {
            fill();
            throw;
        }
        fill();
        // The one in use picked again: what plays goes on undisturbed.
        if (m_choice.current() != before)
            m_chosen(m_choice.current());
    });
}

void SoundFontMenu::pickOther()
{
    const std::optional<FilePath> file = m_dialogs.chooseSoundFontFile(m_choice.current());
    if (file)
        pick(*file);
}

} // namespace tunewick
