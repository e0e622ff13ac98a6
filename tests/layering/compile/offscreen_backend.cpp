#include "platform/offscreen/offscreen.h"
#include "platform/offscreen/vector_backend.h"
