#include "platform/raster.h"
