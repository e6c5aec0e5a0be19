#include "forms/AboutWindow.h"

#include "forms/Accessibility.h"
#include "forms/PlayerButtons.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/UrlRecorder.h"

#include <QAction>
#include <QProgressBar>
#include <QProgressDialog>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace tunewick {

namespace {

// Throwing turns a missing interface into a test failure that names the object, where a null
// pointer would crash the caller. Qt's cache owns the interface, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (face == nullptr)
        throw std::runtime_error("no accessible interface for " + object->objectName().toStdString());
    return face;
}

// Every object the accessibility tree reaches from a window.
QList<QObject*> tree(QAccessibleInterface* root)
{
    QList<QObject*> reached;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // Walking down must agree with walking up, since a reader moves both ways: the child's
        // index and its parent have to lead back to the same place.
        EXPECT_EQ(root->indexOfChild(child), i);
        EXPECT_EQ(child->parent()->object(), root->object());
        // A child is listed ahead of its own descendants. The root itself is not in the result.
        reached << child->object() << tree(child);
    }
    return reached;
}

// What one control, found by its object name, should look like to a screen reader in a freshly
// made window.
struct Node {
    const char* control;
    QAccessible::Role role;
    const char* name;
    bool enabled;
    // The press a screen reader offers, or none.
    bool pressable;
    friend void PrintTo(const Node& n, std::ostream* os) { *os << n.control; }
};

class MainWindowTree : public testing::TestWithParam<Node> {
protected:
    MainWindowDriver w;
};

TEST_P(MainWindowTree, ControlIsNamedWithItsRoleAndState)
{
    const Node& n = GetParam();
    QObject* object = w.form->findChild<QObject*>(QString::fromLatin1(n.control));
    ASSERT_NE(object, nullptr);
    QAccessibleInterface* face = accessible(object);
    // Having an interface is not enough, because Qt also hands one out for a hidden widget. The
    // control must be reachable from the window as well.
    EXPECT_TRUE(tree(accessible(w.form.get())).contains(object)) << "reached from the window";
    EXPECT_EQ(face->role(), n.role);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(n.name));
    // Qt reports the disabled state and the table holds the enabled one, hence the negation.
    EXPECT_EQ(!face->state().disabled, n.enabled);
    QAccessibleActionInterface* actions = face->actionInterface();
    // A control with no action interface counts as not pressable. The table expects no press from
    // the disabled Play, Pause and Stop, nor from the check box and the radio button.
    const bool pressable
        = actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressable, n.pressable);
}

constexpr auto Button = QAccessible::Button;
constexpr auto Group = QAccessible::Grouping;
constexpr auto Text = QAccessible::EditableText;

// No sound is loaded yet, so Play, Pause and Stop are expected to be disabled while Open is ready
// for use.
INSTANTIATE_TEST_SUITE_P(
    AtStart, MainWindowTree,
    testing::Values(
        Node{"openButton", Button, "Open sound file", true, true}, Node{"playButton", Button, "Play", false, false},
        Node{"pauseButton", Button, "Pause", false, false}, Node{"stopButton", Button, "Stop", false, false},
        Node{"aboutButton", Button, "About Tunewick", true, true},
        Node{"onlineFolderEdit", Text, "On-line folder", true, false},
        Node{"localFolderEdit", Text, "Local folder", true, false}, Node{"snippetEdit", Text, "HTML code", true, false},
        Node{"includeFolderBox", QAccessible::CheckBox, "Include Directory", true, false},
        Node{"bothOption", QAccessible::RadioButton, "Both", true, false},
        Node{"exampleButton", Button, "Example", true, true},
        Node{"copyButton", Button, "Copy to Clipboard", true, true},
        Node{"localFolderFrame", Group, "Local folder", true, false},
        Node{"onlineFolderFrame", Group, "On-line folder", true, false},
        Node{"playerFrame", Group, "Player", true, false}, Node{"modeFrame", Group, "Markup", true, false},
        Node{"snippetFrame", Group, "HTML code", true, false},
        Node{"folderChoiceFrame", Group, "Folder kind", true, false},
        Node{"playerButtons", QAccessible::ToolBar, "Player buttons", true, false}));

// Out of sight is out of the tree: the bevel, and whatever lies beneath
// a control that covers it.
TEST(MainWindowTreeHidden, HoldsOnlyWhatShows)
{
    MainWindowDriver w;
    // This list is a snapshot. After the click below the tree has to be walked again to see the
    // change.
    const QList<QObject*> reached = tree(accessible(w.form.get()));
    for (const char* name : {"folderChoiceLine", "clearButton", "greyedOpenButton"})
        EXPECT_FALSE(reached.contains(w.find(name))) << name;

    // Example covers Clear until it is clicked. The click swaps the two, so one must enter the
    // tree and the other must leave it.
    w.click("exampleButton");
    EXPECT_TRUE(tree(accessible(w.form.get())).contains(w.find("clearButton"))) << "Clear, uncovered";
    EXPECT_FALSE(tree(accessible(w.form.get())).contains(w.find("exampleButton")));
}

TEST(MainWindowTreeHidden, BothShowsTheGreyedFolderButtonAsUnavailable)
{
    MainWindowDriver w;
    w.click("bothOption");
    const QList<QObject*> reached = tree(accessible(w.form.get()));
    EXPECT_FALSE(reached.contains(w.find("openButton")));
    // A button that is out of the tree would make the checks on its state pointless, so the test
    // stops here.
    ASSERT_TRUE(reached.contains(w.find("greyedOpenButton")));
    QAccessibleInterface* greyed = accessible(w.find("greyedOpenButton"));
    EXPECT_EQ(greyed->role(), QAccessible::Button);
    // It carries the same name as the real button, so a reader hears the same control, now
    // unavailable.
    EXPECT_EQ(greyed->text(QAccessible::Name), "Open sound file");
    EXPECT_TRUE(greyed->state().disabled);
    EXPECT_FALSE(greyed->state().focusable);
    // A missing action interface and an empty list of actions are equally good: either way the
    // reader has nothing to offer.
    EXPECT_TRUE(greyed->actionInterface() == nullptr || greyed->actionInterface()->actionNames().isEmpty());
}

// Object names of a caption and of the frame it should label.
struct Caption {
    const char* label;
    const char* captioned;
    friend void PrintTo(const Caption& c, std::ostream* os) { *os << c.label; }
};

class CaptionRelation : public testing::TestWithParam<Caption> {};

TEST_P(CaptionRelation, TheCaptionLabelsItsFrame)
{
    MainWindowDriver w;
    QAccessibleInterface* frame = accessible(w.find(GetParam().captioned));
    // Asks the frame for the objects that label it. There must be exactly one, which also makes
    // the index below valid.
    const auto labels = frame->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->object(), w.find(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Frames, CaptionRelation,
                         testing::Values(Caption{"playerCaption", "playerFrame"},
                                         Caption{"snippetCaption", "snippetFrame"}));

// Gives the main window an about window that the test itself holds, so its controls can be
// examined before, during and after it is shown.
class AboutLink : public testing::Test {
public:
    AboutLink() { w.form->setAboutWindow(&about); }

    // Shows the about window from "?" and runs act while it is up; true when it closed.
    bool whileShown(const std::function<void()>& act)
    {
        // Armed before the click, because it has to act on the window that the click brings up.
        whenModal([&](QWidget*) {
            // Noted before act runs, since the focus is no longer on the about window once that
            // has closed.
            focusBefore = QApplication::focusWidget();
            act();
            // If act has not closed the window within two seconds, it is closed here, so that a
            // failure shows in the checks and the test does not hang.
            if (!QTest::qWaitFor([&] { return !about.isVisible(); }, 2000))
                about.reject();
        });
        w.click("aboutButton");
        // True when exactly one address was opened. Whether the window has closed is not part of
        // the result, so callers check that separately.
        return recorder.opened.size() == 1;
    }

    MainWindowDriver w;
    AboutWindow about;
    UrlRecorder recorder;
    QWidget* focusBefore = nullptr;
};

TEST_F(AboutLink, IsALinkNamedByItsAddress)
{
    QAccessibleInterface* link = accessible(control(&about, "homePageLink"));
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), "https://www.pellmoor.example/");
    ASSERT_NE(link->actionInterface(), nullptr);
    // The shortcut is compared in its native spelling, because Qt writes key names differently
    // from one platform to another.
    EXPECT_EQ(link->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{QKeySequence(Qt::ALT | Qt::Key_H).toString(QKeySequence::NativeText)});
    const QList<QObject*> reached = tree(accessible(&about));
    EXPECT_TRUE(reached.contains(control(&about, "homePageLink")));
    EXPECT_TRUE(reached.contains(control(&about, "iconLabel")));
}

TEST_F(AboutLink, TheShortcutOpensItWithTheFocusLeftOnClose)
{
    // The key goes to whichever control has the focus, not to the link, so the link opens only if
    // its shortcut works across the window.
    EXPECT_TRUE(whileShown([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier); }));
    EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://www.pellmoor.example/")));
    EXPECT_EQ(focusBefore, control(&about, "closeButton"));
    // The link refuses the focus, so the keyboard reaches it through the shortcut and not by
    // tabbing.
    EXPECT_EQ(control(&about, "homePageLink")->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutLink, AScreenReadersPressOpensIt)
{
    // This is the route assistive software takes: the action is called on the interface, with no
    // mouse or key event involved.
    EXPECT_TRUE(whileShown([&] {
        accessible(control(&about, "homePageLink"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    }));
    EXPECT_FALSE(about.isVisible());
}

// Spaces that pad a caption on screen are no part of what a screen reader reads.
TEST(AccessibleTexts, CarryNoPaddingWhileTheCaptionsKeepIt)
{
    MainWindowDriver w;
    AboutWindow about;
    // findChildren returns descendants but not the window it is called on, so both windows are
    // added by hand below.
    QList<QWidget*> widgets = w.form->findChildren<QWidget*>() + about.findChildren<QWidget*>();
    widgets << w.form.get() << &about;
    for (QWidget* widget : widgets)
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString text = accessible(widget)->text(kind);
            EXPECT_EQ(text, text.trimmed()) << widget->objectName().toStdString() << " " << kind;
        }
    EXPECT_EQ(accessible(w.form.get())->text(QAccessible::Name), "Tunewick - Pellmoor");
    EXPECT_EQ(w.form->windowTitle(), " Tunewick - Pellmoor");
    EXPECT_EQ(accessible(w.find("aboutButton"))->text(QAccessible::Description), "About");
    EXPECT_EQ(w.find("aboutButton")->toolTip(), " About ");
    EXPECT_EQ(accessible(w.find("greyedOpenButton"))->text(QAccessible::Description), "Button disabled");
    EXPECT_EQ(accessible(control(&about, "copyrightLabel"))->text(QAccessible::Name), "Copyright © 2026 Pellmoor");
    EXPECT_EQ(control<QLabel>(&about, "copyrightLabel")->text(), " Copyright © 2026 Pellmoor");
}

// What the screen reader is told, as it is told.
struct Told {
    QObject* object;
    QAccessible::Event type;
    // What a notification said as it was shown.
    QString announced;
};

// Qt takes the update handler as a plain function pointer, so the handler can capture nothing and
// needs a list it can reach from anywhere. The list lives as long as the process and keeps events
// from one test to the next until it is cleared.
QList<Told>& told()
{
    static QList<Told> events;
    return events;
}

// Qt tells of changes only while a screen reader listens: tests/atspi.sh runs these with the
// accessibility bus on; elsewhere they are skipped.
class Announcements : public testing::Test {
protected:
    // The order matters: the player is set, the environment decides on skipping, Qt must become
    // active, old events are dropped, and the handler goes in last.
    void SetUp() override
    {
        control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
        if (!qEnvironmentVariableIsSet("TUNEWICK_TEST_ATSPI"))
            GTEST_SKIP() << "no accessibility bus: tests/atspi.sh runs these";
        // Activation comes over the bus and may take a while. Without this wait the first events
        // could be missed.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            << "the accessibility bus is on, but Qt does not tell of changes";
        told().clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            QString announced;
            // A notification is picked out by its object name and then checked for its role. A
            // wrong role is recorded as a text of its own, so the comparison with the expected
            // announcements fails visibly. The text is read at once because the list keeps just a
            // pointer to the object.
            if (event->type() == QAccessible::ObjectShow && event->object() != nullptr
                && event->object()->objectName() == QLatin1String("announcement")) {
                QAccessibleInterface* face = event->accessibleInterface();
                announced = face != nullptr && face->role() == QAccessible::Notification
                    ? face->text(QAccessible::Name)
                    : QStringLiteral("(not a notification)");
            }
            told() << Told{event->object(), event->type(), announced};
        });
    }
    // The handler serves the whole process. Left in place, it would go on filling the list from
    // the windows of later tests.
    void TearDown() override { QAccessible::installUpdateHandler(nullptr); }

    // Looks at the events since the last clear, without regard to their order or number. A test
    // that cares about repeats has to count for itself.
    bool wasTold(QObject* object, QAccessible::Event type) const
    {
        return std::any_of(told().cbegin(), told().cend(),
                           [&](const Told& t) { return t.object == object && t.type == type; });
    }
    // The chosen file is set up before the click, which asks for it. The list is cleared in
    // between, so afterwards it holds what this one opening caused and nothing from an earlier
    // one.
    void open(const char* name)
    {
        w.dialogs.nextSoundFile = FilePath(w.folder.file(name));
        told().clear();
        w.click("openButton");
    }

    // What the notifications said, in order.
    static QStringList announced()
    {
        QStringList said;
        // Events other than notifications carry no text and are passed over.
        for (const Told& t : told())
            if (!t.announced.isEmpty())
                said << t.announced;
        return said;
    }

    // Outlives the window that plays through it.
    std::unique_ptr<RecordingPlayer> recording = std::make_unique<RecordingPlayer>();
    // A shorthand that owns nothing; recording keeps the player alive.
    RecordingPlayer* player = recording.get();
    MainWindowDriver w;
};

TEST_F(Announcements, ANewCaptionIsTheWindowsNewName)
{
    open("song.mid");
    EXPECT_TRUE(wasTold(w.form.get(), QAccessible::NameChanged));
    EXPECT_EQ(accessible(w.form.get())->text(QAccessible::Name), "Tunewick - song.mid");
}

// The fixture's window already has accessibility in place. A second installation that added its
// own hooks would announce the caption twice, so the events are counted here and not merely looked
// for.
TEST_F(Announcements, ASecondInstallStillTellsOfANewCaptionOnce)
{
    installAccessibility(*w.form);
    open("song.mid");
    EXPECT_EQ(
        std::count_if(told().cbegin(), told().cend(),
                      [&](const Told& t) { return t.object == w.form.get() && t.type == QAccessible::NameChanged; }),
        1);
}

TEST_F(Announcements, TheStatusIsAStatusReadOutWhenItChanges)
{
    QWidget* status = w.find("statusLabel");
    EXPECT_EQ(accessible(status)->role(), QAccessible::StatusBar);
    EXPECT_EQ(accessible(status)->text(QAccessible::Name), "No media loaded...");
    EXPECT_TRUE(tree(accessible(w.form.get())).contains(status));
    open("song.mid");
    EXPECT_TRUE(wasTold(status, QAccessible::NameChanged));
    EXPECT_EQ(accessible(status)->text(QAccessible::Name), "Media loaded...");
    // From now on the player refuses files, so the next opening ends in the failure text.
    player->opens = false;
    open("bad.mid");
    EXPECT_TRUE(wasTold(status, QAccessible::NameChanged));
    EXPECT_EQ(accessible(status)->text(QAccessible::Name), "No media loaded!");
}

// The status label's change of name is read only while the reader is on the label.
TEST_F(Announcements, TheStatusAfterAnOpenIsANotification)
{
    open("song.mid");
    EXPECT_EQ(announced(), QStringList{"Media loaded..."});
    player->opens = false;
    open("bad.mid");
    // The first announcement is gone from the list because open clears it, so a single text is
    // expected again.
    EXPECT_EQ(announced(), QStringList{"No media loaded!"});
    // Hidden, and left out of the window's tree.
    QWidget* announcement = w.form->findChild<QWidget*>(QStringLiteral("announcement"));
    ASSERT_NE(announcement, nullptr);
    EXPECT_FALSE(announcement->isVisible());
    EXPECT_FALSE(tree(accessible(w.form.get())).contains(announcement));
}

// How an export ends and which notifications should follow its start. For a failure that list is
// empty.
struct ExportEnd {
    const char* name;
    bool fails;
    QStringList announced; // after the start
    friend void PrintTo(const ExportEnd& e, std::ostream* os) { *os << e.name; }
};

// Announcements is already a test fixture, so only the parameter interface is added. Deriving from
// TestWithParam would bring in a second testing::Test base.
class AnnouncedExport : public Announcements, public testing::WithParamInterface<ExportEnd> {};

// The start is read with the dialog, as its description; the end as a notification. A failure is
// the error box, which a reader reads as the alert it is, and is never told as an export.
TEST_P(AnnouncedExport, TheStartIsTheDialogsDescriptionAndTheEndANotification)
{
    const ExportEnd& c = GetParam();
    // Set by the test and read by the exporter, which runs on another thread, hence the atomic.
    std::atomic<bool> release = false;
    open("song.mid");
    w.form->setWebAudioExporter([&release, &c](const WebAudioExport&, const ExportProgress& progress) {
        // The exporter stays here until the test releases it or progress returns false, which is
        // how a cancelled export is told to stop.
        while (progress(0.5) && !release)
            QThread::msleep(1);
        if (c.fails)
            throw Error("Cannot write song.ogg: there is no space left on the disk");
    });
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis};
    // Opening the file has already announced "Media loaded...", which must not be counted with the
    // export's notifications.
    told().clear();
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    auto* dialog = w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
    ASSERT_NE(dialog, nullptr);
    // Read while the exporter is still held, so the dialog cannot disappear in the meantime.
    EXPECT_EQ(accessible(dialog)->text(QAccessible::Description), "Exporting song.ogg…");
    release = true;
    // The dialog's removal marks the end of the export. The wait runs the event loop, which the
    // window needs to finish its work.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")) == nullptr; }));
    EXPECT_EQ(announced(), c.announced);
    // A failed export leaves one error box and no notification; a successful one leaves the
    // reverse.
    EXPECT_EQ(w.dialogs.errors.size(), c.fails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, AnnouncedExport,
                         testing::Values(ExportEnd{"Written", false, {"Exported song.ogg"}},
                                         ExportEnd{"Failed", true, {}}),
                         [](const testing::TestParamInfo<ExportEnd>& info) { return std::string(info.param.name); });

// Needs no accessibility bus, since it queries an interface and does not wait for events.
TEST(ExportProgressBar, IsNamedByItsLabel)
{
    // Both outlive the window and the export it waits for.
    const auto player = std::make_unique<RecordingPlayer>();
    std::atomic<bool> release = false;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
    w.dialogs.nextSoundFile = FilePath(w.folder.file("song.mid"));
    w.click("openButton");
    w.form->setWebAudioExporter([&release](const WebAudioExport&, const ExportProgress& progress) {
        while (progress(0.5) && !release)
            QThread::msleep(1);
    });
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    auto* dialog = w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
    ASSERT_NE(dialog, nullptr);
    // The bar is looked up by type because the progress dialog makes it itself.
    auto* bar = dialog->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // The first check ties the bar's name to the label whatever it says, and the second fixes the
    // wording.
    EXPECT_EQ(accessible(bar)->text(QAccessible::Name), dialog->labelText());
    EXPECT_EQ(accessible(bar)->text(QAccessible::Name), "Exporting song.ogg…");
    // Lets the exporter's loop end, so the dialog can go away before the test returns.
    release = true;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")) == nullptr; }));
}

} // namespace

} // namespace tunewick
