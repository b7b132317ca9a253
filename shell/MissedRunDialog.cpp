/*
 * Tells the user that a scheduled project missed its run, and re-arms its event.
 * ShowMissedRunDialog builds the dialog, hands it the event's name, lets Form_Load look up the
 * project, re-arm the event and fill the labels, and then runs it. The name has to be set before
 * Form_Load, because the lookup, the re-arming and the Reschedule button all work from it.
 * Positions are given in twips and converted to pixels, and the layout is redone whenever a text
 * changes width.
 */
#include "MissedRunDialog.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

#include "Dialogs.h"
#include "ScheduleDialog.h"
#include "ScheduleMaster.h"
#include "ScheduledEvents.h"

frmLostEvent::frmLostEvent(ScheduleMaster* scheduler, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler) {
    setObjectName(QStringLiteral("frmLostEvent"));
    setWindowTitle(QStringLiteral("Reschedule Project"));
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const auto label = [this](const char* name, const QString& text, int left, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        // Plain text keeps a project title that contains markup characters from being rendered as
        // rich text.
        l->setTextFormat(Qt::PlainText);
        l->move(twips(left), twips(top));
        l->adjustSize();
        return l;
    };
    Label1_0 = label("Label1_0", QStringLiteral("The project"), 240, 240);
    lbl_EventName = label("lbl_EventName", QString(), 240, 240);
    lbl_message =
        label("lbl_message", QStringLiteral("was not able to run as scheduled."), 240, 240);
    Label1_1 =
        label("Label1_1", QStringLiteral("The project has been rescheduled to run at:"), 240, 600);
    lbl_date = label("lbl_date", QString(), 240, 900);
    QFont bold = lbl_EventName->font();
    bold.setBold(true);
    lbl_EventName->setFont(bold);
    lbl_date->setFont(bold);
    lbl_EventName->move(Label1_0->x() + Label1_0->width() + twips(75), Label1_0->y());
    placeMessage();

    button_Ok = new QPushButton(QStringLiteral("&OK"), this);
    button_Ok->setObjectName(QStringLiteral("button_Ok"));
    button_Ok->setDefault(true);
    button_reschedule = new QPushButton(QStringLiteral("&Reschedule"), this);
    button_reschedule->setObjectName(QStringLiteral("button_reschedule"));
    connect(button_Ok, &QPushButton::clicked, this, &frmLostEvent::button_Ok_Click);
    connect(button_reschedule, &QPushButton::clicked, this, &frmLostEvent::button_reschedule_Click);
    fitToContents();
}

frmLostEvent::~frmLostEvent() = default;

int frmLostEvent::twips(int value) const {
    // A twip is 1/1440 inch, so at 96 dpi 240 twips give 16 pixels; the integer division drops any
    // fraction.
    return value * logicalDpiX() / 1440;
}

// The sentence reads on after the project's name.
void frmLostEvent::placeMessage() {
    // Uses the name label's current width, so adjustSize must have run on that label after its
    // text changed.
    lbl_message->move(lbl_EventName->x() + lbl_EventName->width() + twips(75), lbl_EventName->y());
}

// Wide enough for the longest line, the buttons at the bottom right.
void frmLostEvent::fitToContents() {
    int width = twips(5190);
    // A long project title widens the window through lbl_message, which starts where the title
    // ends.
    for (const QLabel* l : {lbl_message, Label1_1, lbl_date}) {
        width = std::max(width, l->x() + l->width() + twips(240));
    }
    const int buttonWidth = std::max(
        {twips(1215), button_Ok->sizeHint().width(), button_reschedule->sizeHint().width()});
    const int buttonHeight = std::max(twips(375), button_Ok->sizeHint().height());
    const int top = twips(1380);
    // Placed from the right edge inwards: at 96 dpi, with a width of 346 and buttons 81 wide,
    // Reschedule starts at 249 and OK at 160.
    button_reschedule->setGeometry(width - twips(240) - buttonWidth, top, buttonWidth,
                                   buttonHeight);
    button_Ok->setGeometry(button_reschedule->x() - twips(120) - buttonWidth, top, buttonWidth,
                           buttonHeight);
    setFixedSize(width, top + buttonHeight + twips(240));
}

void frmLostEvent::Form_Load() {
    QString title;
    const ScheduledEvents::ProjectLookup found =
        ScheduledEvents::LookUpProjectOfEvent(EventName, &title);
    // Without a found project nothing is re-armed. The row is deleted only on Missing; another
    // failed lookup leaves it in place.
    if (found != ScheduledEvents::ProjectLookup::Found) {
        // A deleted project's row would only be missed again at every start.
        if (found == ScheduledEvents::ProjectLookup::Missing) {
            ScheduledEvents::DeleteScheduledEvents(EventName);
        }
        return;
    }
    ProjectTitle = title;
    lbl_EventName->setText(title);
    lbl_EventName->adjustSize();
    placeMessage();
    fitToContents();
    // A null scheduler means the shared one.
    ScheduleMaster* scheduler = scheduler_ ? scheduler_ : &ScheduledEvents::SMaster();
    scheduler->RearmEvent(EventName);
    ScheduledEvent row;
    // Read after the re-arming, so the labels show the run time stored by then rather than one
    // loaded earlier.
    if (ScheduledEvents::LoadScheduledEvent(EventName, &row)) {
        const QLocale locale;
        lbl_date->setText(locale.toString(row.ScheduledDate, QLocale::ShortFormat) +
                          QStringLiteral(" at ") +
                          locale.toString(row.ScheduledTime, QLocale::ShortFormat));
        lbl_date->adjustSize();
    }
    // Fitted again because the date text may now be the longest line.
    fitToContents();
}

void frmLostEvent::button_Ok_Click() {
    accept();
}

void frmLostEvent::button_reschedule_Click() {
    // The event's name is the project's number as text; text that is not a number gives 0.
    frmSchedule::ShowSchedule(EventName.trimmed().toInt(), ProjectTitle);
    accept();
}

void ShowMissedRunDialog(const QString& eventName, ScheduleMaster* scheduler) {
    frmLostEvent dialog(scheduler, Dialogs::DialogParent());
    dialog.EventName = eventName;
    dialog.Form_Load();
    Dialogs::ExecDialog(&dialog);
}
