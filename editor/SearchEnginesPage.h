#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The "Search Engines" page: the engines a project's queries go to, in a
// tree of categories; a click chooses or drops an engine. The choice is
// held in the node (ChosenRole) and shown by its picture.
class SearchEnginesPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int ChosenRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2; // the picture shown: "Check", "Search", ...
    static constexpr int kDefaultPages = 15;
    static constexpr int kMaxPages = 255;

    explicit SearchEnginesPage(QWidget* parent = nullptr);

    void Populate_Search_Engines(int projectId);
    // Writes the chosen engines and the two options. A count above 255 is
    // stored as 255 and its warning added to messages (shown once the save
    // is committed); a count of 0 or no number is stored as 15.
    void Save_Selected_Engines(int projectId, QStringList* messages);

    void tree_SearchEngines_NodeClick(QTreeWidgetItem* node);
    void tree_SearchEngines_Expand(QTreeWidgetItem* node);
    void tree_SearchEngines_Collapse(QTreeWidgetItem* node);

    // The number the pages box's text begins with, blanks skipped; 0 when
    // it begins with none.
    static int LeadingNumber(const QString& text);
    // An engine's node, nullptr when the tree has none.
    QTreeWidgetItem* EngineNode(int searchEngineId) const;

    QLabel* Label1 = nullptr;
    QTreeWidget* tree_SearchEngines = nullptr;
    QCheckBox* chk_graphics = nullptr;
    QLabel* GraphicsNote = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txt_numpages = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetImage(QTreeWidgetItem* node, const QString& image);
    void SetChosen(QTreeWidgetItem* node, bool chosen);
};
