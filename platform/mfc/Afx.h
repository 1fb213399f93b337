// Everything the system's user-interface code uses from the platform layer.
#pragma once

#include "platform/core/Message.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Thread.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Controls.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Gdi.h"
#include "platform/mfc/Resource.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
