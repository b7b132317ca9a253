#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The program's version, shown by the splash screen.
struct ProgramVersion {
    int Major;
    int Minor;
    int Revision;
};
inline constexpr ProgramVersion kProgramVersion{0, 1, 0};

// The splash screen: shown while the program starts, and again, with its
// Close button, as the About box. A key, a click on it, the Close button or
// its timer closes it; each showing is a fresh window (it deletes itself when
// it closes).
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* owner = nullptr);

    QPushButton* button_ok = nullptr; // "&Close", shown only in the About box
    QTimer* Timer1 = nullptr;         // 1000 ms, off until the main window first activates
    QFrame* frame = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* lblVersion = nullptr;

    // Starts the close timer (the main window does this on its first activation).
    void EnableTimer();
    static QString VersionText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
