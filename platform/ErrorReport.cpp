#include "ErrorReport.h"

#include "Dialogs.h"

bool ErrOn = false;

void ReportError(const QString& description) {
    if (ErrOn) {
        Dialogs::MsgBox(description, Dialogs::vbOKOnly);
    }
}
