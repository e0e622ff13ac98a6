#include "box/box.h"
#include "sivia.h"
