#include "app/main_form.h"
#include "platform/win32/dib_section.h"
#include <windows.h>
