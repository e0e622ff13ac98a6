// The program entry of the web page, called once by the page after the module has
// started: it builds the main form, and the page then delivers its events.
#include "main_form.h"

extern "C" __attribute__((export_name("sivia_open"))) void SiviaOpen() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
}
