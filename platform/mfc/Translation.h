// Qt's own standard texts in Korean, as a Korean desktop shows them.
//
// The interface is Korean whatever the session's locale, so the texts that Qt supplies
// (message-box buttons, an edit's context menu) come from Qt's Korean translation
// (qtbase_ko.qm in Qt's translations directory; on Debian the package
// qt6-translations-l10n). The program's own texts never pass through it.
#pragma once

namespace platform {
// Installs the translation into the running application once; true when it is
// installed, false when there is no application or no translation file (Qt's English
// texts stay). Call on the user-interface thread.
bool InstallStandardTexts();
} // namespace platform
