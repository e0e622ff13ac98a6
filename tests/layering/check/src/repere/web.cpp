#include "platform/web/web_window.h"
