#include "RunStatus.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QPair>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "Catalogue.h"
#include "Dialogs.h"

namespace RunStatus {

namespace {

// The system's long time format without its time-zone part.
QString systemTimeText(const QTime& time) {
    const QLocale locale = QLocale::system();
    static const QRegularExpression zone(QStringLiteral("(^t+\\s*)|(\\s*t+$)"));
    const QString format = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return locale.toString(time, format);
}

// The statement for one run's columns; the column names are fixed here, the
// values are bound.
QString updateStatement(RunColumns columns) {
    switch (columns) {
    case RunColumns::Web:
        return QStringLiteral("UPDATE Projects SET Status = ?, LastUpdatedDate = ?, "
                              "LastUpdatedTime = ?, WebElapsedTime = ?, "
                              "WebNumberFilesRetrieved = ?, WebNumberBytesRetrieved = ? "
                              "WHERE ProjectID = ?");
    case RunColumns::News:
        return QStringLiteral("UPDATE Projects SET Status = ?, LastUpdatedDate = ?, "
                              "LastUpdatedTime = ?, NewsElapsedTime = ?, "
                              "NewsNumberFilesRetrieved = ?, NewsNumberBytesRetrieved = ? "
                              "WHERE ProjectID = ?");
    case RunColumns::Search:
        return QStringLiteral("UPDATE Projects SET Status = ?, LastUpdatedDate = ?, "
                              "LastUpdatedTime = ?, SearchElapsedTime = ?, "
                              "SearchNumberFilesRetrieved = ?, "
                              "SearchNumberBytesRetrieved = ? WHERE ProjectID = ?");
    }
    return {};
}

// Per project begun by a run (in the catalogue it was begun in): the last
// status other than success that one of the run's parts wrote.
using RunKey = QPair<QString, qint32>;
QHash<RunKey, QString>& keptStatus() {
    static QHash<RunKey, QString> kept;
    return kept;
}

} // namespace

QString ProjectStatusText(bool canceled, const QDateTime& now) {
    if (!canceled) {
        return QStringLiteral("Completed successfully");
    }
    return QStringLiteral("Canceled by user on ") +
           QLocale::system().toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" at ") +
           systemTimeText(now.time());
}

qint64 TickCount() {
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

bool ConfirmCancel() {
    return Dialogs::MsgBox(QStringLiteral("Are you sure you want to cancel this project?"),
                           Dialogs::vbQuestion | Dialogs::vbYesNo) == Dialogs::vbYes;
}

double ElapsedTenths(qint64 startTick, qint64 endTick) {
    return double(endTick - startTick) / 100.0;
}

void BeginProjectRun(qint32 projectId) {
    keptStatus().insert(RunKey(Catalogue::Path(), projectId), QString());
}

bool WriteProjectRow(qint32 projectId, RunColumns columns, const QDateTime& now,
                     const RunResults& results) {
    if (projectId == 0) {
        return true;
    }
    QString status = results.Status;
    {
        QSqlQuery query;
        if (!Catalogue::Exec(query,
                             QStringLiteral("SELECT Status FROM Projects WHERE ProjectID = ?"),
                             {projectId})) {
            return false;
        }
        if (!query.next()) {
            return true;
        }
        const auto kept = keptStatus().find(RunKey(Catalogue::Path(), projectId));
        if (kept != keptStatus().end()) {
            if (status != ProjectStatusText(false, now)) {
                *kept = status;
            } else if (!kept->isEmpty() && query.value(0).toString() == *kept) {
                // Only while the row still holds it: a row written since by
                // anything else is not this run's to correct.
                status = *kept;
            }
        }
    }
    QSqlQuery update;
    return Catalogue::Exec(update, updateStatement(columns),
                           {status, now.date().toString(Qt::ISODate),
                            now.time().toString(QStringLiteral("HH:mm:ss")), results.ElapsedTenths,
                            results.FilesRetrieved, results.BytesRetrieved, projectId});
}

} // namespace RunStatus
