#include "forms/LineField.h"

#include "forms/Paste.h"
#include "system/TextEncoding.h"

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
    QList<qsizetype> starts;
    const QString shown = toUi(bytes, starts);
    m_edit->setText(shown);
    m_filled = bytes;
    m_shown = m_edit->text();
    // The field cuts at a break or NUL, which a loaded line never holds; the rest is as filled.
    if (m_shown.size() != shown.size()) {
        m_shown.clear();
        m_filled.clear();
        starts = {0};
    }
    m_starts = starts;
}

QByteArray LineField::bytes() const
{
    const QString text = m_edit->text();
    const qsizetype most = std::min(text.size(), m_shown.size());
    qsizetype head = 0;
    while (head < most && text[head] == m_shown[head])
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && text[text.size() - 1 - tail] == m_shown[m_shown.size() - 1 - tail])
        ++tail;
    // Never inside a character: a pair of surrogates, or the bytes of one character, go whole.
    while (head > 0 && m_starts[head] == m_starts[head - 1])
        --head;
    while (tail > 0 && tail < m_shown.size() && m_starts[m_shown.size() - tail] == m_starts[m_shown.size() - tail - 1])
        --tail;
    const qsizetype tailStart = m_shown.size() - tail;
    return m_filled.left(m_starts[head]) + fromUi(text.mid(head, text.size() - head - tail))
        + m_filled.mid(m_starts[tailStart]);
}

} // namespace tunewick
