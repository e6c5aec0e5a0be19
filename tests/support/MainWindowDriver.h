#pragma once

#include "forms/MainWindow.h"

#include "sound/SoundPlayer.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace tunewick {

// A main window started in its own temporary folder, driven by control name.
class MainWindowDriver {
public:
    // stored: the preference file to start from; none starts without one.
    explicit MainWindowDriver(const std::optional<QByteArray>& stored = std::nullopt)
        : MainWindowDriver([&stored] {
            if (stored)
                writeBytes("twpref.dat", *stored);
        })
    {
    }
    // prepare: sets up the folder, already the current one, before the window starts in it.
    explicit MainWindowDriver(const std::function<void()>& prepare)
    {
        prepare();
        form = std::make_unique<MainWindow>(dialogs, *player);
        form->show();
    }

    QWidget* find(const char* name) const { return control(form.get(), name); }
    // What the controls' coordinates are relative to.
    QWidget* clientArea() const { return find("clientArea"); }
    QAbstractButton* button(const char* name) const { return control<QAbstractButton>(form.get(), name); }
    QLineEdit* edit(const char* name) const { return control<QLineEdit>(form.get(), name); }

    void click(const char* name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    void type(const char* name, const QString& text) const { QTest::keyClicks(find(name), text); }
    bool checked(const char* name) const { return button(name)->isChecked(); }

    QPlainTextEdit* snippetEdit() const { return control<QPlainTextEdit>(form.get(), "snippetEdit"); }
    // snippetEdit's text with CR LF line breaks, as the snippet is composed.
    QByteArray snippetText() const { return fromUiBreaks(snippetEdit()->toPlainText()); }
    QByteArray line(int index) const { return form->preferenceLines().readLine(index); }
    QByteArray storedFile() const { return readBytes(folder.file("twpref.dat")); }

    static QByteArray fromUiBreaks(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")).toLocal8Bit(); }

    TempFolder folder;
    FakeDialogs dialogs;
    // The program's own player, with the audio driver the test chose.
    std::unique_ptr<SoundPlayer> player = makeSdlSoundPlayer();
    std::unique_ptr<MainWindow> form;
};

} // namespace tunewick
