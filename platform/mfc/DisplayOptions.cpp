/*
 * Presets an environment variable that Qt's X11 plugin reads when it loads.
 */
#include "platform/mfc/DisplayOptions.h"

#include <QByteArray>
#include <QtGlobal>

void platform::SetDisplayOptions()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
}
