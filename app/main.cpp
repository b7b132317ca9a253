#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "AppState.h"
#include "Dialogs.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendrin"));
    QApplication::setOrganizationName(QStringLiteral("Wendrin"));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    ErrOn = args.join(QLatin1Char(' ')).trimmed().compare(QLatin1String("ERRON"),
                                                          Qt::CaseInsensitive) == 0;
    if (InitApplication()) {
        Dialogs::MsgBox(QStringLiteral("The catalogue could not be opened. Wendrin will close."),
                        Dialogs::vbCritical);
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(ErrOn ? QStringLiteral("Wendrin -- ErrOn") : QStringLiteral("Wendrin"));
    window.setCentralWidget(new QLabel(QStringLiteral("Wendrin")));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
