// The program entry: one maximised window, painted anew on every click.
#include <exception>

#include "main_form.h"

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
        return 1;  // a failure is not reported as success
    } catch (const std::exception& e) {
        Application->ShowException(Exception(e.what()));
        return 1;
    }
    return 0;
}
