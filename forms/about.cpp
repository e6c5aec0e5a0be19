#include "about.h"

#include "ui_about.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutForm>())
{
    m_ui->setupUi(this);
}

TAboutForm::~TAboutForm() = default;
