#include "LineField.h"

#include "Paste.h"
#include "Text.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace tunewick {

namespace {

qsizetype firstBreakOrNul(const QString& text, qsizetype from = 0)
{
    const auto found
        = std::find_if(text.begin() + from, text.end(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
    return found == text.end() ? -1 : found - text.begin();
}

// The field never holds a break, so any break came with the text just put in, which ends at the
// cursor: from its first break to the cursor goes, and what followed the insertion stays.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        for (qsizetype cut = firstBreakOrNul(input); cut >= 0; cut = firstBreakOrNul(input, cut)) {
            const qsizetype end = pos > cut ? pos : input.size();
            input.remove(cut, end - cut);
            pos = std::min(pos, int(cut));
        }
        return Acceptable;
    }
};

} // namespace

void LineField::attach(QLineEdit* edit)
{
    m_edit = edit;
    edit->setValidator(new OneLine(edit));
    guardPaste(*edit);
}

void LineField::fill(const QByteArray& bytes)
{
    m_edit->setText(toUi(bytes));
    m_filled = bytes;
    m_shown = m_edit->text();
}

QByteArray LineField::bytes() const
{
    const QString text = m_edit->text();
    return text == m_shown ? m_filled : fromUi(text);
}

} // namespace tunewick
