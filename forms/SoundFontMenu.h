#pragma once

#include "core/FilePath.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QMenu;

namespace tunewick {

class Dialogs;
class SoundFontChoice;

// The Player menu's Soundfont entries: the banks the choice offers, the one in use checked, and
// "Other…", which asks for a file. It shows the choice and hands it a pick, nothing more; the
// list is read again each time the menu opens.
class SoundFontMenu : public QObject {
public:
    // chosen runs with the soundfont now in use, after the choice took it.
    SoundFontMenu(QMenu& menu, SoundFontChoice& choice, Dialogs& dialogs,
                  std::function<void(const FilePath& soundFont)> chosen);

private:
    void fill();
    void pick(const FilePath& path);
    void pickOther();

    QMenu& m_menu;
    SoundFontChoice& m_choice;
    Dialogs& m_dialogs;
    std::function<void(const FilePath&)> m_chosen;
};

} // namespace tunewick
