// Where the Open and Export dialogs start: never where a dialog was last left without a choice,
// which Qt's own dialog keeps for the whole program, nor where another Qt program last browsed,
// which it keeps in the settings every Qt program shares.
#include "app/QtDialogs.h"
#include "system/TextEncoding.h"

#include "tests/support/OwnApplication.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

class DialogFolder : public testing::Test {
protected:
    DialogFolder()
    {
        // Qt's shared settings, as another program left them: it last browsed elsewhere.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromLocal8Bit(folder.file("config")));
        QSettings shared(QSettings::UserScope, QStringLiteral("QtProject"));
        shared.setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile(elsewhere));
        shared.sync();
        EXPECT_TRUE(QDir().mkpath(elsewhere));
        EXPECT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder.file("songs"))));
    }

    // The folder the next Open dialog starts in; it then chooses choice there, or with none
    // browses elsewhere and cancels.
    QString openDialogFolder(const QString& choice = QString())
    {
        QString shown;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            if (choice.isEmpty()) {
                dialog->setDirectory(elsewhere);
                dialog->reject();
                return;
            }
            // Typed, as a user does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(choice);
            QTest::keyClick(name, Qt::Key_Return);
        });
        (void)dialogs.chooseSoundFile();
        return shown;
    }

    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
    const QString start = QString::fromLocal8Bit(folder.path());
    const QString elsewhere = QString::fromLocal8Bit(folder.file("elsewhere"));
};

TEST_F(DialogFolder, OpenStartsInTheStartFolderThenWhereTheLastFileWasChosen)
{
    EXPECT_EQ(openDialogFolder().toStdString(), start.toStdString());
    EXPECT_EQ(openDialogFolder().toStdString(), start.toStdString()) << "a cancelled dialog changes nothing";
    const QString song = QString::fromLocal8Bit(folder.file("songs")) + QStringLiteral("/tune.mid");
    writeBytes(folder.file("songs/tune.mid"), "MThd");
    EXPECT_EQ(openDialogFolder(song).toStdString(), start.toStdString());
    EXPECT_EQ(openDialogFolder().toStdString(), folder.file("songs").toStdString());
    EXPECT_EQ(openDialogFolder().toStdString(), folder.file("songs").toStdString()) << "still, after browsing away";
}

struct ProposalCase {
    const char* name;
    const char* proposed; // relative to the start folder, or made absolute when it starts with '/'
    const char* folder;   // where the dialog opens, relative to the start folder
    friend void PrintTo(const ProposalCase& c, std::ostream* os) { *os << c.name; }
};

class ExportDialogFolder : public DialogFolder, public testing::WithParamInterface<ProposalCase> {};

TEST_P(ExportDialogFolder, StartsInTheSoundFilesFolderAndGivesTheProposalBackAsIs)
{
    const ProposalCase& c = GetParam();
    const QString proposed
        = c.proposed[0] == '/' ? start + QString::fromLatin1(c.proposed) : QString::fromLatin1(c.proposed);
    // An Open dialog left elsewhere first.
    (void)openDialogFolder();
    QString shown;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::optional<ExportTarget> chosen = dialogs.chooseExportFile(carriedPath(proposed));
    EXPECT_EQ(shown.toStdString(), QDir::cleanPath(start + u'/' + QString::fromLatin1(c.folder)).toStdString());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path.bytes().toStdString(), proposed.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Proposals, ExportDialogFolder,
                         testing::Values(ProposalCase{"Absolute", "/songs/tune.mp3", "songs"},
                                         ProposalCase{"RelativeToTheStart", "tune.mp3", "."},
                                         ProposalCase{"InAFolderOfTheStart", "songs/tune.mp3", "songs"}),
                         [](const testing::TestParamInfo<ProposalCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
