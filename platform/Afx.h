// Everything the system's user-interface code uses from the platform layer.
#pragma once

#include "platform/CString.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Message.h"
#include "platform/MessageBox.h"
#include "platform/Resource.h"
#include "platform/Thread.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
