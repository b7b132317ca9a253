/*
 * Builds the Find dialog and decides when it may be accepted. The caller runs it and afterwards
 * reads the text and the two tick boxes straight from the public widgets. Searching itself is left
 * to the reader window.
 */
#include "frmFind.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Dialogs.h"

frmFind::frmFind(QWidget* parent)
    : AnswerDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8.25);
    auto* grid = new QGridLayout(this);
    auto* left = new QVBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("Enter the text you are searching for:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    txt_search = new QLineEdit(this);
    txt_search->setObjectName(QStringLiteral("txt_search"));
    // Without the filter, eventFilter would not see the keys typed in the box.
    txt_search->installEventFilter(this);
    auto* label2 = new QLabel(QStringLiteral("Select which column you wish to search in:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    chk_subject = new QCheckBox(QStringLiteral("Subject"), this);
    chk_subject->setObjectName(QStringLiteral("chk_subject"));
    chk_subject->setChecked(true);
    chk_from = new QCheckBox(QStringLiteral("From"), this);
    chk_from->setObjectName(QStringLiteral("chk_from"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{label1, txt_search, label2, chk_subject, chk_from}) {
        w->setFont(small);
        left->addWidget(w);
    }
    auto* right = new QVBoxLayout;
    const Buttons buttons = MakeButtons(QStringLiteral("&Search"));
    right->addWidget(buttons.ok);
    right->addWidget(buttons.cancel);
    right->addStretch();
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    // The size is taken last, when both columns hold their widgets; a hint taken earlier would be
    // too small.
    setFixedSize(sizeHint());
}

// Only the columns are checked. An empty text is accepted here, and the reader then does not
// search.
void frmFind::button_ok_Click() {
    if (!chk_subject->isChecked() && !chk_from->isChecked()) {
        Dialogs::MsgBox(QStringLiteral("You must select at least one column to search."),
                        Dialogs::vbInformation, Dialogs::ProductTitle());
        return;
    }
    accept();
}

void frmFind::button_cancel_Click() {
    reject();
}

// EntryBoxKey gets the event first, and only what it does not use goes on to QDialog.
bool frmFind::eventFilter(QObject* watched, QEvent* event) {
    return EntryBoxKey(watched, event, txt_search) || QDialog::eventFilter(watched, event);
}
