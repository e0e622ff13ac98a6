#include "sivia.h"
#include "sivia/ringtest.h"
#include "repere/repere.h"
#include "platform/forms.h"
