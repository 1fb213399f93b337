#pragma once
#include "low/Low.h"
#include "qtcore/Core.h"
#include <sys/ioctl.h>
