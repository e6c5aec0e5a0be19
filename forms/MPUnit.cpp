#include "MPUnit.h"

#include "Dialogs.h"
#include "Guard.h"
#include "Text.h"
#include "ui_MPUnit.h"

using tunewick::StartValues;

TPlayForm::TPlayForm(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PlayForm>())
    , m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    // Labels size themselves to their text.
    m_ui->Label1->adjustSize();
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    runGuarded(m_dialogs, [this] { FormCreate(); });
    // The focus starts where no control shows it.
    m_ui->Panel1->setFocus();
}

TPlayForm::~TPlayForm() = default;

void TPlayForm::FormCreate()
{
    m_startFolder = tunewick::captureStartFolder();
    m_preferenceLines.loadOrCreate(m_startFolder, [this](const StartValues& values) {
        m_ui->Edit1->setText(toUi(values.onlineFolder));
        m_ui->Edit2->setText(toUi(values.localFolder));
    });
}
