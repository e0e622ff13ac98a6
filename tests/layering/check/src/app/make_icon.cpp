#include "icon.h"
#include "platform/win32/icon_file.h"
