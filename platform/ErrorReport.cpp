/*
 * Shows a reported error at once, or keeps it while a hold is open and shows the kept ones in
 * order when the outermost hold ends.
 */
#include "ErrorReport.h"

#include <QStringList>
#include <utility>

#include "Dialogs.h"

bool ErrOn = false;

namespace {
int holds = 0;
QStringList& held() {
    static QStringList reports;
    return reports;
}
} // namespace

void ReportError(const QString& description) {
    if (!ErrOn) {
        return;
    }
    if (holds > 0) {
        held().append(description);
        return;
    }
    Dialogs::MsgBox(description, Dialogs::vbOKOnly);
}

void HoldErrorReports() {
    ++holds;
}

void ReleaseErrorReports() {
    if (holds > 0 && --holds == 0) {
        // Emptied before the first box opens, so a report held while that box runs joins a new
        // list.
        const QStringList reports = std::exchange(held(), {});
        for (const QString& description : reports) {
            ReportError(description);
        }
    }
}
