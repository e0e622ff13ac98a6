// sivia-show-exception MESSAGE: shows MESSAGE the way the program shows an Exception that
// escapes it, for the end-to-end tests.
#include "platform/forms.h"

int main(int argc, char** argv) {
    ShowPlatformException(Exception(argc > 1 ? argv[1] : "an exception"));
    return 0;
}
