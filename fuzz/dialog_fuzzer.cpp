// libFuzzer entry of the dialog target (targets/DialogTarget.cpp).
//
// The dialog's controls exist only while DoModal runs, so this program has its own main:
// it creates the QApplication (offscreen) and one CQuorvaneDlg, and runs libFuzzer's
// driver (LLVMFuzzerRunDriver, from libFuzzer's no-main runtime) from a single-shot timer
// inside the dialog's modal loop. Every input is then fed to the same running dialog.
// libFuzzer ends the process itself when it is done; the dialog is ended only if it returns.
#include "app/QuorvaneDlg.h"
#include "fuzz/targets/DialogTarget.h"
#include "platform/core/MessageBox.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const std::uint8_t*, std::size_t));

namespace {
CQuorvaneDlg* theDialog = nullptr;

int TestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzDialog(*theDialog, data, size);
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt gets a command line of its own: libFuzzer's options and corpus paths are not Qt's.
    int qtArgc = 1;
    char qtName[] = "quorvane-fuzz-dialog";
    char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);
    // Nothing may wait for an operator, before or between inputs.
    AfxSetMessageBoxHook([](std::string_view, std::string_view, UINT) { return IDOK; });

    CQuorvaneDlg dlg;
    theDialog = &dlg;
    int result = 0;
    QTimer::singleShot(0, [&] {
        result = LLVMFuzzerRunDriver(&argc, &argv, TestOneInput);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    return result;
}
