#pragma once
#include <QDialog>
#include <QStyle>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The first-run wizard: a chain of modal pages, each opened from the "Next"
// handler of the page before, so closing one lets the earlier handlers finish.
// Only the local-network choice is stored here; the connection dialog and the
// news-server dialog store their own settings.

// What the four pages share: caption, fixed border, picture beside a heading,
// keys seen before the controls.
class WizardPage : public QDialog {
    Q_OBJECT
public:
    QLabel* picture = nullptr;
    QLabel* heading = nullptr;
    QPushButton* button_Next = nullptr;   // "&Next", or "&Finished" on the last page
    QPushButton* button_cancel = nullptr; // none on the last page

    virtual void button_Next_Click() = 0;
    virtual void button_cancel_Click();
    // Esc is swallowed and acts as Cancel (as Finished on the last page).
    bool Form_KeyPress(int key);

protected:
    WizardPage(const QString& name, int widthTwips, int heightTwips, const QString& headingText,
               QStyle::StandardPixmap icon, bool lastPage);
    // Fixes the size once the page's text is in place.
    void finishLayout();
    QLabel* addLine(const QString& text, bool richText = false);
    void addGap();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QVBoxLayout* body = nullptr;

private:
    int widthTwips_;
    int heightTwips_;
    bool lastPage_;
};

class frmWelcome final : public WizardPage {
    Q_OBJECT
public:
    frmWelcome();
    QRadioButton* option_modem = nullptr;
    QRadioButton* option_lan = nullptr;
    void button_Next_Click() override;
};

class frmRASExplain final : public WizardPage {
    Q_OBJECT
public:
    frmRASExplain();
    void button_Next_Click() override;
};

class frmNewsExplain final : public WizardPage {
    Q_OBJECT
public:
    frmNewsExplain();
    void button_Next_Click() override;
};

class frmFinished final : public WizardPage {
    Q_OBJECT
public:
    frmFinished();
    void button_Next_Click() override; // "&Finished"
};

// Shows the first page modally; returns when the whole chain has closed.
void RunFirstRunWizard();
