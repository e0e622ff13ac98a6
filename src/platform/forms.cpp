/*
 * Builds a form from its stored properties and binds its click handler to it.
 */
#include "forms.h"

TForm::TForm(TFormBackend& backend, const TFormResource& resource)
    : Canvas(backend),
      Left(resource.Left),
      Top(resource.Top),
      Width(resource.Width),
      Height(resource.Height),
      Caption(resource.Caption),
      Font(resource.Font),
      WindowState(resource.WindowState),
      PixelsPerInch(resource.PixelsPerInch),
      TextHeight(resource.TextHeight),
      Icon(resource.Icon),
      backend_(&backend) {
    if (resource.OnClick) {
        const TFormEventHandler handler = resource.OnClick;
        // Capturing this is sound because a form cannot be copied; with a null handler OnClick
        // stays empty and Click does nothing.
        OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    }
}
