/*
 * Shows a random line of a text file and keeps the user's choice about seeing it at start-up. The
 * constructor builds the widgets, sets the check box from the stored choice, loads the tips and
 * centres the window. LoadTips() fills tips_ and goes on to ShowRandomTip(), which picks a number
 * and has DisplayCurrentTip() put that line in the label. The Next Tip button enters the same path
 * at ShowRandomTip(), without reading the file again.
 */
#include "TipOfDay.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextStream>
#include <QVBoxLayout>

#include "FormPlacement.h"
#include "Settings.h"

namespace {
// The reading in ShowTipsAtStartup() and the storing on a click share this pair; they must use the
// same names or a stored choice is not found again.
const QString kSection = QStringLiteral("Options");
const QString kKey = QStringLiteral("Show Tips at Startup");
} // namespace

frmTip::frmTip(QWidget* parent, const QString& tipsFile)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    // Background and text colour are set together: with the background alone, a dark desktop theme
    // could put light text on white.
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);

    auto* picture = new QLabel(panel);
    picture->setPixmap(QPixmap(QStringLiteral(":/images/tip.png")));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* didYouKnow = new QLabel(QStringLiteral("Did you know..."), panel);
    QFont heading = didYouKnow->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    didYouKnow->setFont(heading);

    lblTipText = new QLabel(panel);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setWordWrap(true);
    // A tip that contains tags is shown as written and not rendered as rich text.
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* text = new QVBoxLayout;
    text->addWidget(didYouKnow);
    text->addSpacing(6);
    text->addWidget(lblTipText, 1);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(12);
    panelLayout->addWidget(picture);
    panelLayout->addLayout(text, 1);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    // Without auto-default this button does not take over as the default when it gets the focus,
    // so OK keeps that role.
    cmdNextTip->setAutoDefault(false);
    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdNextTip);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(panel, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(chkLoadTipsAtStartup);
    resize(470, 250);

    // Esc rejects the dialog and Enter presses the default button: both close it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdNextTip, &QPushButton::clicked, this, &frmTip::ShowRandomTip);

    chkLoadTipsAtStartup->setChecked(ShowTipsAtStartup());
    // clicked() comes only from the user (or click()), never from setChecked().
    connect(chkLoadTipsAtStartup, &QCheckBox::clicked, this, [](bool checked) {
        Settings::SaveSetting(kSection, kKey, checked ? QStringLiteral("1") : QStringLiteral("0"));
    });

    // The message stands for a file that is missing or cannot be opened. An empty file counts as
    // loaded and leaves the label blank.
    if (!LoadTips(tipsFile.isEmpty() ? ShippedTipsFile() : tipsFile)) {
        lblTipText->setText(MissingFileMessage());
    }

    // Uses the size set by resize() above, so it has to come after it. With no screen the window
    // is not moved.
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

QString frmTip::ShippedTipsFile() {
    return QStringLiteral(":/TIPOFDAY.TXT");
}

QString frmTip::MissingFileMessage() {
    return QStringLiteral("That the ") + QStringLiteral("TIPOFDAY.TXT") +
           QStringLiteral(" file was not found? ") + QStringLiteral("\r\n") +
           QStringLiteral("\r\n") + QStringLiteral("Create a text file named ") +
           QStringLiteral("TIPOFDAY.TXT") + QStringLiteral(" using NotePad with 1 tip per line. ") +
           QStringLiteral("Then place it in the same directory as the application. ");
}

// A missing setting leaves both flags true, so it is reported as readable. A stored value that
// cannot be converted sets *readable to false, yet the answer is still true.
bool frmTip::ShowTipsAtStartup(bool* readable) {
    bool ok = true;
    bool value = true;
    if (Settings::HasSetting(kSection, kKey)) {
        value = ToTruthValue(Settings::GetSetting(kSection, kKey), &ok);
    }
    if (readable) {
        *readable = ok;
    }
    return ok ? value : true;
}

// On failure tips_ and the label stay as they were, and the caller decides what to show. On
// success the lines are added after those already in tips_, and one is shown at once.
bool frmTip::LoadTips(const QString& fileName) {
    if (fileName.isEmpty() || !QFile::exists(fileName)) {
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        tips_.append(in.readLine());
    }
    file.close();
    ShowRandomTip();
    return true;
}

void frmTip::ShowRandomTip() {
    const auto count = tips_.size();
    // bounded() gives 0 to count - 1, so with 5 tips the result is 1 to 5; the same tip may come
    // up twice running. With no tips the number stays as it was.
    if (count > 0) {
        currentTip_ = int(QRandomGenerator::global()->bounded(qint64(count))) + 1;
    }
    DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip() {
    // Tips are numbered from 1 but the list from 0, so tip 3 is tips_.at(2). Without tips the
    // label is left alone, which keeps the missing-file message in place when Next Tip is pressed.
    if (!tips_.isEmpty() && currentTip_ >= 1 && currentTip_ <= tips_.size()) {
        lblTipText->setText(tips_.at(currentTip_ - 1));
    }
}
