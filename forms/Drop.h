#pragma once

#include "core/FilePath.h"

#include <QList>
#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

namespace tunewick {

// The local file a file manager's drag carries (the first of several), as its address's bytes;
// empty for none.
FilePath droppedSoundFile(const QMimeData& data);

// Takes sound files dragged from a file manager onto the window, its text fields included: a
// field that would take the drop itself would type the file's address into its text. Text
// dragged between fields is theirs as before.
class SoundFileDrop : public QObject {
public:
    // canOpen says whether a file can come in now; open opens one.
    SoundFileDrop(QWidget& window, const QList<QWidget*>& textFields, std::function<bool()> canOpen,
                  std::function<void(const FilePath&)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_canOpen;
    std::function<void(const FilePath&)> m_open;
};

} // namespace tunewick
