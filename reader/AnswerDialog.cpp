/*
 * Builds the OK and Cancel buttons of an answer dialog and turns clicks, Enter and Esc into calls
 * to button_ok_Click and button_cancel_Click, which the derived dialog implements.
 */
#include "AnswerDialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

AnswerDialog::Buttons AnswerDialog::MakeButtons(const QString& okText) {
    Buttons b;
    b.ok = new QPushButton(okText, this);
    b.ok->setObjectName(QStringLiteral("button_ok"));
    b.cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    b.cancel->setObjectName(QStringLiteral("button_cancel"));
    b.ok->setAutoDefault(false);
    b.cancel->setAutoDefault(false);
    connect(b.ok, &QPushButton::clicked, this, [this] { button_ok_Click(); });
    connect(b.cancel, &QPushButton::clicked, this, [this] { button_cancel_Click(); });
    return b;
}

bool AnswerDialog::EntryBoxKey(QObject* watched, QEvent* event, const QLineEdit* box) {
    // Another object or event type gives false, so a calling event filter can let it through.
    if (watched != box || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        button_ok_Click();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        button_cancel_Click();
        return true;
    }
    return false;
}

void AnswerDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own Esc handling would reject the dialog directly and bypass
        // button_cancel_Click, so the key stops here.
        event->accept();
        button_cancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
