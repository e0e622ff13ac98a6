#include "main_form.h"
#include "sivia/sivia.h"
#include "platform/icon.h"
