// Message boxes for programs without widgets (quorvane-cli): the text goes to standard
// error and the box answers with its first button, as the Qt boxes do when no QApplication
// exists. The hook works as with the Qt boxes. Linked instead of MessageBox.cpp.
#include "platform/core/MessageBox.h"
#include "platform/core/MessageBoxHook.h"

#include <string_view>

namespace {
// The first button of each MB_ type, left to right, as the platform orders them.
int FirstButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    default:
        return IDOK;
    }
}
} // namespace

int MessageBoxA(HWND /*hWnd*/, LPCSTR text, LPCSTR caption, UINT type)
{
    return platform::DispatchBox(text, caption, type,
                                 [](std::string_view textBytes, std::string_view captionBytes, UINT boxType) {
                                     return platform::ShowOnTerminal(textBytes, captionBytes, FirstButton(boxType));
                                 });
}
