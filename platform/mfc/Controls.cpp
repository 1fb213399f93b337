#include "platform/mfc/Controls.h"

#include <QAbstractButton>
#include <QButtonGroup>

int CButton::GetCheck() const
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    if (!button)
        return;
    // A radio button of an exclusive group can only be cleared with the group open.
    QButtonGroup* group = button->group();
    bool exclusive = group && group->exclusive() && nCheck == BST_UNCHECKED;
    if (exclusive)
        group->setExclusive(false);
    button->setChecked(nCheck != BST_UNCHECKED);
    if (exclusive)
        group->setExclusive(true);
}
