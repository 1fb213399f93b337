#include "qtcore/Core.h"
#include "high/High.h"
