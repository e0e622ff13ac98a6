#include <wasi/api.h>
