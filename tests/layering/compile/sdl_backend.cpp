#include "platform/raster.h"
#include "platform/sdl/sdl_window.h"
