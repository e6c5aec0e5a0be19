#pragma once

#include <QByteArray>
#include <QDialog>

#include <memory>

namespace Ui {
class AboutWindow;
}

namespace tunewick {

// The about window: created hidden at start, shown modally by the main window's "?". It
// comes back where, and at the size, the user last left it.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    void setVisible(bool visible) override;
    // The address the link shows and opens.
    QString homePage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void closeWindow();
    // Shown, it is never left minimised while the window it belongs to is not.
    void keepWithOwner();
    void openHomePage();

    const std::unique_ptr<Ui::AboutWindow> m_ui;
    QByteArray m_lastGeometry;
    // The link acts on a press and a release both on it.
    bool m_linkPressed = false;
};

} // namespace tunewick
