#include "app/QtDialogs.h"

#include "tests/support/OwnApplication.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tunewick {

namespace {

// Ends the process when what it guards has not finished by the deadline: a hung window
// thread never comes back to fail a test by itself.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
            using namespace std::chrono_literals;
            for (int tenths = 0; tenths < 600; ++tenths) {
                if (m_done)
                    return;
                std::this_thread::sleep_for(100ms);
            }
            std::fprintf(stderr, "%s did not finish within a minute\n", what);
            std::_Exit(EXIT_FAILURE);
        })
    {
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class OpenDialog : public testing::Test {
protected:
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
};

// The kernel's message file answers a read only when the kernel has something to say: a
// dialog that reads files to guess their types hangs on it, as root.
TEST_F(OpenDialog, GoingIntoTheProcessFileSystemDoesNotHang)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root may read the kernel's message file";
    bool listed = false;
    QString typeShown;
    const Watchdog watchdog("The Open dialog in /proc");
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("/proc"));
        QTest::keyClick(name, Qt::Key_Return);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        listed = QTest::qWaitFor([&] { return model->index(QStringLiteral("/proc/kmsg")).isValid(); });
        // What the detail view shows of the file.
        const QModelIndex kmsg = model->index(QStringLiteral("/proc/kmsg"), 2);
        typeShown = model->data(kmsg).toString();
        model->data(model->index(QStringLiteral("/proc/kmsg")), Qt::DecorationRole);
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.chooseSoundFile().has_value());
    EXPECT_TRUE(listed);
    EXPECT_FALSE(typeShown.isEmpty());
}

// A picture's bytes under a name that says nothing: the dialog names its type from the
// name alone, so it never opened the file.
TEST_F(OpenDialog, NamesTypesWithoutReadingFiles)
{
    TempFolder folder;
    writeBytes(folder.file("picture"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    writeBytes(folder.file("tune.mid"), "MThd");
    QString pictureType;
    QString tuneType;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // As a user who types * in the name box sees every file.
        dialog->setNameFilter(QStringLiteral("*"));
        dialog->setDirectory(QString::fromLocal8Bit(folder.path()));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const auto typeOf = [&](const char* name) {
            return model->data(model->index(QString::fromLocal8Bit(folder.file(name)), 2)).toString();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !typeOf("picture").isEmpty() && !typeOf("tune.mid").isEmpty(); }));
        pictureType = typeOf("picture");
        tuneType = typeOf("tune.mid");
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.chooseSoundFile().has_value());
    const QMimeDatabase types;
    EXPECT_NE(pictureType, types.mimeTypeForName(QStringLiteral("image/png")).comment());
    EXPECT_EQ(pictureType, types.mimeTypeForName(QStringLiteral("application/octet-stream")).comment());
    EXPECT_EQ(tuneType, types.mimeTypeForName(QStringLiteral("audio/midi")).comment());
}

} // namespace

} // namespace tunewick
