#include "platform/offscreen/offscreen.h"
