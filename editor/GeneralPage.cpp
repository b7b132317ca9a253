/*
 * Turns a project's stored values into display text and writes the title back. Populate_General
 * reads the project's row and its schedule entry, then passes the column values through the static
 * formatters, which answer null or unreadable input with a fallback text instead of failing. The
 * totals are appended to list_Status without clearing it first, so a second fill would double the
 * rows. Save_General writes the title alone.
 */
#include "GeneralPage.h"

#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSqlQuery>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Catalogue.h"
#include "ErrorReport.h"
#include "MList.h"
#include "WebPrepText.h"

namespace {

// Plain text format shows stored text literally, so a status that contains markup is not rendered
// as rich text.
QLabel* BoldLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GeneralPage"));
    IDE_ProjectTitle = new QLineEdit(this);
    IDE_ProjectTitle->setObjectName(QStringLiteral("IDE_ProjectTitle"));
    IDE_ProjectTitle->setToolTip(QStringLiteral("Name of the project"));
    IDE_ProjectTitle->installEventFilter(this);
    IDC_Schedule = BoldLabel(QStringLiteral("IDC_Schedule"), this);
    IDC_LastUpdated = BoldLabel(QStringLiteral("IDC_LastUpdated"), this);
    IDC_Status = BoldLabel(QStringLiteral("IDC_Status"), this);
    list_Status = new MList(this);
    list_Status->setObjectName(QStringLiteral("list_Status"));
    const char* headings[] = {"Component", "Files Retrieved", "Bytes Retrieved", "Elapsed Time"};
    list_Status->setColumnCount(4);
    for (int i = 0; i < 4; ++i) {
        list_Status->Columns(i).setHeading(QString::fromLatin1(headings[i]));
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Project Title:"), IDE_ProjectTitle);
    form->addRow(QStringLiteral("Scheduled to run:"), IDC_Schedule);
    form->addRow(QStringLiteral("Last Updated:"), IDC_LastUpdated);
    form->addRow(QStringLiteral("Status:"), IDC_Status);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(list_Status, 1);
}

// Groups digits as the system locale does: 1234567 becomes 1,234,567 under US settings. Null and
// values that are no whole number give 0 too.
QString GeneralPage::FormatCount(const QVariant& value) {
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    // The count pattern shows no digit for zero; the page shows "0" then.
    if (value.isNull() || !ok || n == 0) {
        return QStringLiteral("0");
    }
    QLocale locale = QLocale::system();
    // Clearing this option brings the group separators back for a locale that omits them, such as
    // the C locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(n);
}

// Null, non-numeric and infinite values count as no time at all. 12.5 is rounded to 12 and 13.5 to
// 14 before the whole number goes to FormatElapsedTime.
QString GeneralPage::FormatElapsed(const QVariant& tenths) {
    bool ok = false;
    const double value = tenths.toDouble(&ok);
    if (tenths.isNull() || !ok || !std::isfinite(value)) {
        return QStringLiteral("00:00:00");
    }
    // Half a tenth goes to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(value);
    // Converting a double outside the qint32 range is undefined behaviour, so the value is bounded
    // first: 3000000000 becomes 2147483647. The lower bound stops one short of the smallest
    // qint32, so the result can be negated without overflow.
    const double bounded = std::clamp(rounded, -2147483647.0, 2147483647.0);
    return WebPrepModule::FormatElapsedTime(qint32(bounded));
}

// Reads the first ten characters, so a time behind the date does not matter: 2024-03-05 08:30:00
// is taken as 2024-03-05. Text that is no ISO date is shown as stored, null as an empty string.
QString GeneralPage::FormatStoredDate(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    const QString text = value.toString();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : text;
}

QString GeneralPage::FormatStoredTime(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    const QString text = value.toString();
    QTime time = QTime::fromString(text, Qt::ISODate);
    // Second try, for a time with a one-digit hour such as 9:05.
    if (!time.isValid()) {
        time = QTime::fromString(text, QStringLiteral("H:mm"));
    }
    if (!time.isValid()) {
        return text;
    }
    // The long form with seconds, without a time-zone name.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // With the zone placeholder gone, h:mm:ss AP t leaves a trailing blank, which trimmed() drops
    // below.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.trimmed());
}

void GeneralPage::Populate_General(int projectId, const QString& delimiter) {
    // The filling passes over failures without a message: a read that fails
    // leaves its controls as they are.
    QSqlQuery row(Catalogue::Db());
    bool haveRow = false;
    if (row.prepare(QStringLiteral(
            "SELECT Title, LastUpdatedDate, LastUpdatedTime, Status, "
            "WebNumberFilesRetrieved, WebNumberBytesRetrieved, WebElapsedTime, "
            "NewsNumberFilesRetrieved, NewsNumberBytesRetrieved, NewsElapsedTime, "
            "SearchNumberFilesRetrieved, SearchNumberBytesRetrieved, SearchElapsedTime "
            "FROM Projects WHERE ProjectID = ?"))) {
        row.addBindValue(projectId);
        haveRow = row.exec() && row.next();
    }
    // Copied out so that the statement can be finished before the next read. Positions follow the
    // SELECT list, from 0 for Title to 12 for SearchElapsedTime.
    QVariantList values;
    if (haveRow) {
        for (int i = 0; i < 13; ++i) {
            values << row.value(i);
        }
        IDE_ProjectTitle->setText(values.at(0).toString());
    }
    row.finish();

    QSqlQuery schedule(Catalogue::Db());
    if (schedule.prepare(QStringLiteral("SELECT ScheduledDate, ScheduledTime FROM ScheduledEvents "
                                        "WHERE EventName = ? ORDER BY EventID"))) {
        // EventName is matched against the project's ID written as text. With several entries the
        // one with the lowest EventID is shown.
        schedule.addBindValue(QString::number(projectId));
        if (schedule.exec()) {
            if (schedule.next()) {
                IDC_Schedule->setText(QStringLiteral("Scheduled to run on ") +
                                      FormatStoredDate(schedule.value(0)) + QStringLiteral(" at ") +
                                      FormatStoredTime(schedule.value(1)));
            } else {
                IDC_Schedule->setText(QStringLiteral("Not scheduled to run"));
            }
        }
    }
    schedule.finish();

    // Tested only now because the schedule read above does not depend on the project's row.
    if (!haveRow) {
        return;
    }
    IDC_LastUpdated->setText(FormatStoredDate(values.at(1)) + QStringLiteral(" at ") +
                             FormatStoredTime(values.at(2)));
    IDC_Status->setText(values.at(3).isNull() ? QString() : values.at(3).toString());
    const char* components[] = {"Web", "News", "Search"};
    for (int c = 0; c < 3; ++c) {
        // Four general columns come first, then three per component: for News c is 1, so files,
        // bytes and time are at 7, 8 and 9.
        const int base = 4 + c * 3;
        list_Status->AddItem(
            QStringList{QString::fromLatin1(components[c]), FormatCount(values.at(base)),
                        FormatCount(values.at(base + 1)), FormatElapsed(values.at(base + 2))}
                .join(delimiter));
    }
}

void GeneralPage::Save_General(int projectId) {
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q, QStringLiteral("UPDATE Projects SET Title = ? WHERE ProjectID = ?"),
                    {IDE_ProjectTitle->text().trimmed(), projectId});
}

// Selects the whole title when the box gains focus, so that typing replaces it. The event still
// goes on to the box.
bool GeneralPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == IDE_ProjectTitle && event->type() == QEvent::FocusIn) {
        // After the box's own focus handling, which may place the cursor.
        QMetaObject::invokeMethod(IDE_ProjectTitle, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
