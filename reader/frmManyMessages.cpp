/*
 * Asks how many new headers to fetch and returns the answer as typed, without checking that it is
 * a number. The caller sets the count, runs the dialog and then reads GetAll and CountText. A
 * cancel is told by the text "-1" in the count box, not by the dialog's result.
 */
#include "frmManyMessages.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FormPlacement.h"

frmManyMessages::frmManyMessages(QWidget* parent)
    : AnswerDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("frmManyMessages"));
    setWindowTitle(QString());
    resize(TwipsToPixelsX(5160, this), TwipsToPixelsY(2700, this));
    auto* layout = new QVBoxLayout(this);
    auto* first = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("There are"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    lbl_messages = new QLabel(QStringLiteral("0"), this);
    lbl_messages->setObjectName(QStringLiteral("lbl_messages"));
    lbl_unread = new QLabel(QStringLiteral("unread messages in this newsgroup."), this);
    lbl_unread->setObjectName(QStringLiteral("lbl_unread"));
    first->addWidget(label1);
    first->addWidget(lbl_messages);
    first->addSpacing(TwipsToPixelsX(60, this));
    first->addWidget(lbl_unread);
    first->addStretch();
    layout->addLayout(first);
    auto* label3 = new QLabel(
        QStringLiteral("Retrieving all of the headers might take a considerable amount of time."),
        this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setWordWrap(true);
    layout->addWidget(label3);
    auto* some = new QHBoxLayout;
    option_some = new QRadioButton(QStringLiteral("Only retrieve"), this);
    option_some->setObjectName(QStringLiteral("option_some"));
    // "Only retrieve" with 50 is the preset answer, so confirming at once does not fetch
    // everything.
    option_some->setChecked(true);
    txt_messages = new QLineEdit(QStringLiteral("50"), this);
    txt_messages->setObjectName(QStringLiteral("txt_messages"));
    txt_messages->setMaximumWidth(TwipsToPixelsX(900, this));
    txt_messages->installEventFilter(this);
    auto* label5 = new QLabel(QStringLiteral("messages right now."), this);
    label5->setObjectName(QStringLiteral("Label5"));
    some->addWidget(option_some);
    some->addWidget(txt_messages);
    some->addWidget(label5);
    some->addStretch();
    layout->addLayout(some);
    option_all = new QRadioButton(QStringLiteral("Get all messages"), this);
    option_all->setObjectName(QStringLiteral("option_all"));
    layout->addWidget(option_all);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const Buttons answers = MakeButtons(QStringLiteral("&Get Messages"));
    buttons->addWidget(answers.ok);
    buttons->addWidget(answers.cancel);
    layout->addLayout(buttons);
}

// A count of 0 is shown as blank. Others are grouped as the locale does it: 12500 reads "12,500"
// in an English one.
void frmManyMessages::SetCount(int count) {
    QLocale locale;
    lbl_messages->setText(count == 0 ? QString() : locale.toString(count));
}

bool frmManyMessages::GetAll() const {
    return option_all->isChecked();
}

QString frmManyMessages::CountText() const {
    return txt_messages->text();
}

void frmManyMessages::button_ok_Click() {
    accept();
}

void frmManyMessages::button_cancel_Click() {
    // The box is hidden first so that the "-1" does not appear on screen. AskHowMany compares with
    // exactly this text, so changing it in one place only would turn a cancel into a fetch.
    txt_messages->hide();
    txt_messages->setText(QStringLiteral("-1"));
    reject();
}

bool frmManyMessages::eventFilter(QObject* watched, QEvent* event) {
    if (EntryBoxKey(watched, event, txt_messages)) {
        return true;
    }
    if (watched == txt_messages && event->type() == QEvent::FocusIn) {
        // Selecting waits for the next turn of the event loop, because a mouse press that gave the
        // focus is handled after this event and would drop a selection made now. The event itself
        // still reaches the box.
        QTimer::singleShot(0, txt_messages, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}
