#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>

class MList;
class QLabel;
class QLineEdit;

// The "General" page: the project's title, when it is scheduled to run,
// when it was last updated, its status and what each component fetched in
// its last run.
class GeneralPage final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPage(QWidget* parent = nullptr);

    // Fills the page once from the project's row; a step that fails is
    // passed over without a word and the others still run.
    void Populate_General(int projectId, const QString& delimiter);
    // Writes the trimmed title; nothing when the project has no row.
    void Save_General(int projectId);

    // Texts the page shows (also used by the tests).
    static QString FormatCount(const QVariant& value);
    static QString FormatElapsed(const QVariant& tenths);
    static QString FormatStoredDate(const QVariant& value);
    static QString FormatStoredTime(const QVariant& value);

    QLineEdit* IDE_ProjectTitle = nullptr;
    QLabel* IDC_Schedule = nullptr;
    QLabel* IDC_LastUpdated = nullptr;
    QLabel* IDC_Status = nullptr;
    MList* list_Status = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
