#include "sivia/sivia.h"
