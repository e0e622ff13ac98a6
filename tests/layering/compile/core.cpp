#include "box/box.h"
#include "interval/tbool.h"
#include "sivia/ringtest.h"
