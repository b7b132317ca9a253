/*
 * Builds four rows of check box, number box and spinner from a constant table, and moves their
 * state between the screen and one row of the Projects table. A row's position in the table is
 * also its index in limits_ and fixes which columns it reads and writes. A changed check box runs
 * SwitchLimit, which sets the enabled state and the colours, so loading works by setting the check
 * boxes and leaving the rest to the signal. Edits reach the database when Save_Limits is called.
 */
#include "LimitsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "RepeatSpinner.h"

namespace {

// Fixed texts of one row. name is the common tail of the object names, as in IDX_FileSize and
// IDE_FileSize; the switch column is valueColumn with _Checked added.
struct LimitText {
    const char* name;
    const char* caption;
    const char* checkTip;
    const char* boxTip;
    const char* unit;
    const char* unitName;
    const char* valueColumn;
};

// The entries stand in the order of the Limit enumerators, because the constructor pairs
// kLimits[i] with limits_[i]. A new limit needs an entry here and an enumerator before LimitCount
// at the same position.
const LimitText kLimits[] = {
    {"NumberOfFiles", "Stop project if number of downloaded files exceed:",
     "Select this if you want to stop the project after a certain number of files have been "
     "retrieved",
     "Select the maximum number of files that project can retrieve", "", "", "Limit_Files"},
    {"NumberOfHTML", "Stop project if number of received HTML pages exceed:",
     "Select this if you want to stop the project after a certain number of HTML files have been "
     "retrieved",
     "Select the maximum number of HTML files that can be retrieved", "", "", "Limit_HTML"},
    {"FileSize", "Do not download files whose size exceeds:",
     "Select this if you want to ignore files whose size exceed a certain limit",
     "Select the maximum file size you want this project to retrieve", "KB", "Label9",
     "Limit_FileSize"},
    {"CombinedFileSizes", "Stop project if the combineed total of downloaded files exceed:",
     "Select this if you want to stop the project after a certain amount of hard drive space has "
     "been used",
     "Select the maximum amount of hard drive space that this project can use", "MB", "Label10",
     "Limit_TotalFiles"},
};

} // namespace

LimitsPage::LimitsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LimitsPage"));
    Label8 = new QLabel(
        QStringLiteral("* Retrieving material off of the web can use a lot of disk space and take "
                       "a lot of time.  Use the following options to assist you in getting the "
                       "most out of your time spent downloading and the best utilization of your "
                       "Internet Connection."),
        this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setWordWrap(true);

    auto* grid = new QGridLayout;
    for (int i = 0; i < LimitCount; ++i) {
        const LimitText& t = kLimits[i];
        const QString name = QString::fromLatin1(t.name);
        Limit& l = limits_[i];
        l.check = new QCheckBox(QString::fromLatin1(t.caption), this);
        l.check->setObjectName(QStringLiteral("IDX_") + name);
        l.check->setToolTip(QString::fromLatin1(t.checkTip));
        l.box = new QLineEdit(this);
        l.box->setObjectName(QStringLiteral("IDE_") + name);
        l.box->setToolTip(QString::fromLatin1(t.boxTip));
        l.box->setMaxLength(4);
        l.box->setFixedWidth(l.box->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 12);
        l.spinner = new RepeatSpinner(l.box, QStringLiteral("IDT_") + name, this);
        l.spinner->setObjectName(QStringLiteral("IDUP_") + name);
        l.valueColumn = QString::fromLatin1(t.valueColumn);
        l.switchColumn = l.valueColumn + QStringLiteral("_Checked");
        grid->addWidget(l.check, i, 0);
        grid->addWidget(l.box, i, 1);
        grid->addWidget(l.spinner, i, 2);
        // An empty unit means a plain count, so the row gets no label in column 3.
        if (*t.unit) {
            auto* unit = new QLabel(QString::fromLatin1(t.unit), this);
            unit->setObjectName(QString::fromLatin1(t.unitName));
            grid->addWidget(unit, i, 3);
        }
        connect(l.check, &QCheckBox::toggled, this, [this, i](bool on) { SwitchLimit(i, on); });
    }
    grid->setColumnStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label8);
    layout->addSpacing(12);
    layout->addLayout(grid);
    layout->addStretch(1);
    // A new check box is already clear and sends no toggled signal, so the off look is applied by
    // hand.
    for (int i = 0; i < LimitCount; ++i) {
        SwitchLimit(i, false);
    }
}

void LimitsPage::SwitchLimit(int index, bool on) {
    Limit& l = limits_[index];
    l.box->setEnabled(on);
    QPalette palette = l.box->palette();
    // A default-constructed QPalette carries the application's colours, which brings the normal
    // background back after the grey one.
    palette.setColor(QPalette::Base, on ? QPalette().color(QPalette::Base) : kOffBackground);
    palette.setColor(QPalette::Disabled, QPalette::Base,
                     on ? QPalette().color(QPalette::Base) : kOffBackground);
    // The style's grey for disabled text is all but the grey of the box:
    // the number of a limit switched off stays readable.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     QPalette().color(QPalette::Active, QPalette::Text));
    l.box->setPalette(palette);
    l.spinner->setEnabled(on);
}

void LimitsPage::Populate_Limits(int projectId) {
    // Every limit starts off, whatever the boxes held.
    for (Limit& l : limits_) {
        // toggled is sent only on a change. Ticking first makes sure that the clearing below
        // reaches SwitchLimit, also for a limit that was already off.
        l.check->setChecked(true);
    }
    for (Limit& l : limits_) {
        l.check->setChecked(false);
    }
    QStringList columns;
    for (const Limit& l : limits_) {
        // Two columns per limit, so limit i has its switch at i * 2 and its number at i * 2 + 1;
        // FileSize, index 2, is read from 4 and 5.
        columns << l.switchColumn << l.valueColumn;
    }
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM Projects WHERE ProjectID = ?"),
                         {projectId}) ||
        !q.next()) {
        return;
    }
    for (int i = 0; i < LimitCount; ++i) {
        const QVariant on = q.value(i * 2);
        if (!on.isNull() && on.toLongLong() != 0) {
            limits_[i].check->setChecked(true);
        }
    }
    for (int i = 0; i < LimitCount; ++i) {
        const QVariant value = q.value(i * 2 + 1);
        if (!value.isNull()) {
            bool ok = false;
            const double n = value.toDouble(&ok);
            // Up to 15 significant digits without trailing zeros: a stored 250.0 shows as 250. A
            // value that is no number is shown as it stands.
            limits_[i].box->setText(ok ? QString::number(n, 'g', 15) : value.toString());
        }
    }
}

void LimitsPage::Save_Limits(int projectId) {
    QStringList sets;
    QVariantList values;
    // Placeholders and values grow in step, since they are bound by position. A ticked Files limit
    // of 250 adds Limit_Files_Checked and Limit_Files with 1 and 250; a cleared one still writes
    // its number, with 0 as the switch.
    for (const Limit& l : limits_) {
        sets << l.switchColumn + QStringLiteral(" = ?");
        values << (l.check->isChecked() ? 1 : 0);
        int n = 0;
        // A text that is no whole number leaves the stored number.
        if (RepeatSpinner::ReadNumber(l.box->text(), &n)) {
            sets << l.valueColumn + QStringLiteral(" = ?");
            values << n;
        }
    }
    values << projectId;
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q,
                    QStringLiteral("UPDATE Projects SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE ProjectID = ?"),
                    values);
}
