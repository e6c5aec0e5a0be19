#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutForm;
}

// The about window: created hidden at start, shown modally by the main window's "?".
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

private:
    const std::unique_ptr<Ui::AboutForm> m_ui;
};
