#include <sivia/sivia.h>

#include "app/command_line.h"
#include "app/set_options.h"
#include "figure.h"
#include "platform/offscreen/png_writer.h"
