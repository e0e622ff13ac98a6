#include "box/box.h"
#include "interval/tbool.h"
#include "rinterval/rinterval.h"
#include <vector>
