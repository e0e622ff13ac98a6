#include "platform/forms.h"
#include <windows.h>
#include <windowsx.h>
