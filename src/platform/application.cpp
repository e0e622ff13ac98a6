/*
 * Runs the first form's window loop; with no form, returns at once.
 */
#include "forms.h"

namespace {
TApplication application;
}

TApplication* Application = &application;

void TApplication::Run() {
    if (!forms_.empty()) forms_.front().window->Run();
}
