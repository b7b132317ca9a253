#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class RepeatSpinner;

// The "Websites" page: the sites a web project spiders, each with its link
// depth, refresh rule and login. A row holds its login in item data (the
// password in clear only in memory); the catalogue keeps it protected.
class WebsitesPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int UserRole_ = Qt::UserRole + 1;
    static constexpr int PasswordRole = Qt::UserRole + 2;
    // The stored value of a password that could not be read back, kept
    // as it is unless the login changes.
    static constexpr int UnreadableRole = Qt::UserRole + 3;
    static constexpr int kAllLevels = 255;

    explicit WebsitesPage(QWidget* parent = nullptr);

    void Populate_WebSite(int projectId);
    // Writes the rows and the removals; a password that cannot be stored
    // protected is not written and named in messages. Rows added are keyed
    // by their stored ids afterwards and the removals are forgotten.
    void Save_Websites(int projectId, QStringList* messages);

    bool ValidateWS();
    void Add_Website();
    void UpdateEditedWebSite();
    void IDB_WSNew_Click();
    void IDB_WSUpdate_Click();
    void IDB_WSRemove_Click();
    void IDB_WebsitePassword_Click();
    void IDLV_Sites_ItemClick(QTreeWidgetItem* item);
    void IDX_LevelLimit_Click(bool checked);

    // The site text of the fields: the box without blanks at both ends.
    QString SiteText() const;
    QString LevelsText() const;
    QString RefreshWord() const;

    bool NewSiteEntry = true;
    QStringList RemovedSiteKeys;
    // The login that goes with the fields (never shown).
    QString IDC_Username;
    QString IDC_Password;
    QString IDC_Unreadable; // the stored form of a password that could not be read

    QLineEdit* IDE_SiteName = nullptr;
    QCheckBox* IDX_LevelLimit = nullptr;
    QLineEdit* IDE_Levels = nullptr;
    RepeatSpinner* ID_UpDown_Levels = nullptr;
    std::array<QRadioButton*, 3> IDO_Refresh{};
    QTreeWidget* IDLV_Sites = nullptr;
    QPushButton* IDB_WSNew = nullptr;
    QPushButton* IDB_WSUpdate = nullptr;
    QPushButton* IDB_WebsitePassword = nullptr;
    QPushButton* IDB_WSRemove = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteRow(QTreeWidgetItem* row, const QString& text);
    void ClearFields();
};
