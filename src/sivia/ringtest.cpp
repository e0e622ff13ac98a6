#include "ringtest.h"
