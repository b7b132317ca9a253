#pragma once
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

// The tip-of-the-day window: a random line of the tips file, and the choice
// whether it opens at start-up (settings "Options"/"Show Tips at Startup",
// "1" or "0"). Opening the window reads that choice and leaves it as stored;
// only a click on the box stores it.
class frmTip : public QDialog {
    Q_OBJECT
public:
    // tipsFile: the tips file, one tip per line; empty means the shipped one.
    explicit frmTip(QWidget* parent = nullptr, const QString& tipsFile = {});

    QLabel* lblTipText = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdNextTip = nullptr;
    QCheckBox* chkLoadTipsAtStartup = nullptr;

    bool LoadTips(const QString& fileName);
    void DisplayCurrentTip();
    void ShowRandomTip();

    const QStringList& Tips() const { return tips_; }
    int CurrentTip() const { return currentTip_; } // from 1; 0 before the first

    static QString ShippedTipsFile(); // ":/TIPOFDAY.TXT"
    static QString MissingFileMessage();
    // The stored choice: true unless the setting reads as false ("0" or
    // "False"); a missing or unreadable setting counts as ticked.
    static bool ShowTipsAtStartup(bool* readable = nullptr);

private:
    QStringList tips_;
    int currentTip_ = 0;
};
