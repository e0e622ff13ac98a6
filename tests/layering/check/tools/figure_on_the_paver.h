#include "sivia/pave.h"
