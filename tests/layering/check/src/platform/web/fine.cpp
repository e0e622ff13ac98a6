#include "platform/web/web_window.h"
#include <wasi/api.h>
