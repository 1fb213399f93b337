/*
 * Moves values between a dialog's controls and its members, in the direction that
 * m_bSaveAndValidate selects. A DDX_ call that moves a value first prepares its control, which
 * records the id and drops the undo of the step before. A DDV_ call then checks that value and
 * relies on the recorded id and undo, so it must directly follow its DDX_. A failed check runs the
 * undo and throws platform::ExchangeFailure, so no later step of the exchange runs.
 */
#include "platform/mfc/DataExchange.h"

#include "platform/core/Codepage.h"
#include "platform/core/MessageBox.h"
#include "platform/mfc/DataExchangeText.h"
#include "platform/mfc/RadioGroups.h"
#include "platform/mfc/WidgetText.h"
#include "platform/mfc/WindowState.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QValidator>

#include <span>

namespace {
// The platform's texts for a failed exchange.
constexpr char8_t kNotUnsigned[] = u8"양의 정수를 입력하십시오.";
constexpr char8_t kOutOfRange[] = u8"%1와(과) %2 사이의 정수를 입력하십시오.";
constexpr char8_t kTooLong[] = u8"%1 이하의 문자를 입력하십시오.";

// Accepts a text while it fits the byte limit in code page 949: 20 bytes hold 20 Latin
// letters or 10 Hangul syllables.
class Cp949LengthValidator : public QValidator
{
public:
    Cp949LengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    void SetMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }

    State validate(QString& input, int&) const override
    {
        // Invalid, unlike Intermediate, makes the line edit refuse the change outright. With a
        // limit of 20, ten Hangul syllables (20 bytes) are accepted and an eleventh (22 bytes) is
        // not.
        return static_cast<int>(QStringToCp949(input).size()) <= m_maxBytes ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

QWidget* Control(CDataExchange* pDX, int nIDC)
{
    return platform::ControlWidget(pDX->m_pDlgWnd, nIDC);
}

// Shows the failure: focus to the failing control, the message box, then unwind.
[[noreturn]] void FailWith(CDataExchange* pDX, const std::string& text)
{
    // Focus is set before the message box and again by Fail after it.
    if (QWidget* widget = Control(pDX, pDX->m_idLastControl))
        widget->setFocus(Qt::OtherFocusReason);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
    pDX->Fail();
}

std::string Cp949(const char8_t* text)
{
    return Utf8ToCp949(text);
}

// The dialog's controls from nIDC on, for counting a radio group.
std::vector<platform::ControlSlot>* Controls(CDataExchange* pDX)
{
    return pDX->m_pDlgWnd && pDX->m_pDlgWnd->m_pState ? &pDX->m_pDlgWnd->m_pState->controls : nullptr;
}
} // namespace

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    m_idLastControl = nIDC;
    // The step before has passed once a new control is prepared, so a later failure must no longer
    // roll its member back.
    m_undoStep = nullptr;
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    return control ? control->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    return PrepareCtrl(nIDC);
}

void CDataExchange::Fail()
{
    // Empty when the step failed before changing its member, for example on text that does not
    // parse.
    if (m_undoStep)
        m_undoStep();
    m_undoStep = nullptr;
    if (QWidget* widget = platform::ControlWidget(m_pDlgWnd, m_idLastControl))
        widget->setFocus(Qt::OtherFocusReason);
    throw platform::ExchangeFailure{};
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A member that already has a window is left alone in both directions, and the last control
    // and undo then stay those of the step before.
    if (!rControl.m_hWnd) {
        pDX->PrepareCtrl(nIDC);
        rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    pDX->PrepareEditCtrl(nIDC);
    QWidget* widget = Control(pDX, nIDC);
    if (!widget)
        return;
    if (pDX->m_bSaveAndValidate) {
        // Holds a copy of the old text and a reference to the member, so the member must outlive
        // the step. It is set before the overwrite, for DDV_MaxChars to fall back on.
        pDX->m_undoStep = [&value, old = value] { value = old; };
        value = CString::FromQString(platform::WidgetText(widget));
    } else
        platform::SetWidgetText(widget, value.ToQString());
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    pDX->PrepareEditCtrl(nIDC);
    QWidget* widget = Control(pDX, nIDC);
    if (!widget)
        return;
    if (pDX->m_bSaveAndValidate) {
        std::optional<UINT> parsed = platform::ParseUnsignedField(QStringToCp949(platform::WidgetText(widget)));
        if (!parsed)
            FailWith(pDX, Cp949(kNotUnsigned));
        // Set only after parsing succeeds: a parse failure leaves the member untouched, while a
        // failure in DDV_MinMaxUInt needs this to restore it.
        pDX->m_undoStep = [&value, old = value] { value = old; };
        value = *parsed;
    } else {
        platform::SetWidgetText(widget, QString::number(value));
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    pDX->PrepareCtrl(nIDC);
    std::vector<platform::ControlSlot>* controls = Controls(pDX);
    if (!controls)
        return;
    std::span<const platform::ControlSlot> all(*controls);
    size_t first = 0;
    while (first < all.size() && all[first].id != nIDC)
        ++first;
    // With no such control the member keeps its value, unlike a group with nothing checked, which
    // saves -1.
    if (first == all.size())
        return;
    std::vector<QAbstractButton*> buttons;
    // The exchanged value is a position in this list, not a control id: with the second of three
    // buttons checked, it is 1.
    for (size_t index : platform::RadioRun(all, first)) {
        if (auto* button = qobject_cast<QAbstractButton*>(all[index].widget.data()))
            buttons.push_back(button);
    }

    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    // An exclusive group keeps one button checked; -1 or an index past the group must
    // leave all of them clear, so exclusivity is lifted while the checks are written.
    QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
    // Remembered so that exclusivity is restored only where it was lifted.
    bool exclusive = group && group->exclusive();
    if (exclusive)
        group->setExclusive(false);
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(static_cast<int>(i) == value);
    if (exclusive)
        group->setExclusive(true);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    pDX->PrepareCtrl(nIDC);
    auto* button = qobject_cast<QAbstractButton*>(Control(pDX, nIDC));
    if (!button)
        return;
    // Saving yields just 0 or 1, while loading checks the button for any nonzero value.
    if (pDX->m_bSaveAndValidate)
        value = button->isChecked() ? 1 : 0;
    else
        button->setChecked(value != 0);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars)
            FailWith(pDX, platform::FormatMessageText(Cp949(kTooLong), std::to_string(nChars)));
        return;
    }
    // Loading: limit the edit of the preceding DDX_Text, as EM_LIMITTEXT does.
    auto* edit = qobject_cast<QLineEdit*>(Control(pDX, pDX->m_idLastControl));
    // A multi-line edit is no QLineEdit, so it gets no limit while typing; only the length test on
    // saving applies to it.
    if (!edit)
        return;
    // A repeated load adjusts the validator already installed instead of adding another. The edit
    // is the parent of a new one and so deletes it.
    if (auto* validator = dynamic_cast<const Cp949LengthValidator*>(edit->validator()))
        const_cast<Cp949LengthValidator*>(validator)->SetMaxBytes(nChars);
    else
        edit->setValidator(new Cp949LengthValidator(nChars, edit));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    // Both bounds are allowed: for 1 to 10, 10 passes and 11 fails.
    if (value < minVal || value > maxVal)
        FailWith(pDX, platform::FormatMessageText(Cp949(kOutOfRange), std::to_string(minVal), std::to_string(maxVal)));
}
