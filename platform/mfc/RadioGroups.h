// Radio groups of a dialog template, as Windows counts them.
//
// A group runs from a control with WS_GROUP (or the template's first control) through
// the following controls in template order, up to the next control with WS_GROUP or the
// end of the template. Its radio buttons, counted from 0 in template order, are the
// group's buttons; other controls inside the run (push buttons, group boxes without
// WS_GROUP) are skipped and do not end it.
//
// Works on anything with the members kind (DlgItemKind) and style (DWORD): template
// items and a dialog's live controls alike.
#pragma once

#include "platform/mfc/Resource.h"

#include <cstddef>
#include <span>
#include <vector>

namespace platform {
inline bool IsRadio(DlgItemKind kind)
{
    return kind == DlgItemKind::AutoRadio;
}

// The indices of the radio buttons of the run that starts at items[first].
template <class Item> std::vector<std::size_t> RadioRun(std::span<const Item> items, std::size_t first)
{
    std::vector<std::size_t> run;
    for (std::size_t i = first; i < items.size(); ++i) {
        if (i != first && (items[i].style & WS_GROUP))
            break;
        if (IsRadio(items[i].kind))
            run.push_back(i);
    }
    return run;
}

// Every run of the template that holds radio buttons, in template order.
template <class Item> std::vector<std::vector<std::size_t>> RadioGroups(std::span<const Item> items)
{
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0 && !(items[i].style & WS_GROUP))
            continue;
        std::vector<std::size_t> run = RadioRun(items, i);
        if (!run.empty())
            groups.push_back(std::move(run));
    }
    return groups;
}
} // namespace platform
