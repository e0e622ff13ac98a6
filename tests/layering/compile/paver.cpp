#include "repere/repere.h"
#include "sivia/sivia.h"
