/*
 * Fills a two-level tree of search engine categories and engines from the catalogue database, lets
 * clicks tick engines, and writes the ticks back for one project. Populate_Search_Engines builds
 * the nodes unticked, then ticks the engines stored for the project and loads the page count and
 * graphics option. From then on the tree itself is the state: the key role tells what a node is
 * and the chosen role whether it is ticked, and the icon follows them. Save_Selected_Engines reads
 * those roles back, so it must run after the tree is filled; on an empty tree it would store no
 * engines.
 */
#include "SearchEnginesPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Catalogue.h"

namespace {

// Lets the widget's own style paint its checkbox indicator into a transparent pixmap, so that the
// icon matches real checkboxes on the platform. The indicator is 14 pixels wide in a 16 pixel
// square, which leaves a one pixel margin on each side.
QIcon CheckIcon(bool checked, const QWidget* widget) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QStyleOptionButton option;
    option.rect = QRect(1, 1, 14, 14);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, widget);
    return QIcon(pixmap);
}

QIcon ImageOf(const QString& image, const QWidget* widget) {
    if (image == QLatin1String("Check")) {
        return CheckIcon(true, widget);
    }
    if (image == QLatin1String("NoCheck")) {
        return CheckIcon(false, widget);
    }
    if (image == QLatin1String("SearchOpen")) {
        return QIcon::fromTheme(QStringLiteral("folder-open"),
                                widget->style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
    if (image == QLatin1String("SearchClosed")) {
        return QIcon::fromTheme(QStringLiteral("folder"),
                                widget->style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
    // Any other name ends here, including the "Search" that a new category node is given, so an
    // unknown name gives the magnifying glass and not an empty icon.
    return QIcon::fromTheme(QStringLiteral("system-search"),
                            widget->style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

} // namespace

SearchEnginesPage::SearchEnginesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SearchEnginesPage"));
    Label1 = new QLabel(QStringLiteral("(Double-click the magnifying glass to show the available "
                                       "search engines in that category.)"),
                        this);
    Label1->setWordWrap(true);
    tree_SearchEngines = new QTreeWidget(this);
    tree_SearchEngines->setObjectName(QStringLiteral("tree_SearchEngines"));
    tree_SearchEngines->setHeaderHidden(true);
    chk_graphics = new QCheckBox(QStringLiteral("Retrieve Graphics?"), this);
    chk_graphics->setObjectName(QStringLiteral("chk_graphics"));
    chk_graphics->setToolTip(QStringLiteral("Select this if you want to retrieve graphics"));
    GraphicsNote = new QLabel(QStringList{QStringLiteral("(Most web pages contain lengthy"),
                                          QStringLiteral("graphic images that might take"),
                                          QStringLiteral("a considerable amount of time to "),
                                          QStringLiteral("download. By not retrieving the"),
                                          QStringLiteral("graphics on the page you shorten"),
                                          QStringLiteral("the amount of time it takes to "),
                                          QStringLiteral("retrieve the web page.)")}
                                  .join(QLatin1Char('\n')),
                              this);
    Label2 = new QLabel(QStringLiteral("What is the maximum number of pages you want each search "
                                       "engine to return?"),
                        this);
    Label2->setWordWrap(true);
    txt_numpages = new QLineEdit(QString::number(kDefaultPages), this);
    txt_numpages->setObjectName(QStringLiteral("txt_numpages"));
    txt_numpages->setToolTip(QStringLiteral("Select how many results you want each search engine "
                                            "to return"));
    txt_numpages->installEventFilter(this);

    auto* side = new QVBoxLayout;
    side->addWidget(Label2);
    side->addWidget(txt_numpages);
    side->addSpacing(12);
    side->addWidget(chk_graphics);
    side->addWidget(GraphicsNote);
    side->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(tree_SearchEngines, 1, 0);
    grid->addLayout(side, 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);

    // The signal also carries the clicked column, which the lambda drops because the handler takes
    // the node alone.
    connect(tree_SearchEngines, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { tree_SearchEngines_NodeClick(node); });
    connect(tree_SearchEngines, &QTreeWidget::itemExpanded, this,
            &SearchEnginesPage::tree_SearchEngines_Expand);
    connect(tree_SearchEngines, &QTreeWidget::itemCollapsed, this,
            &SearchEnginesPage::tree_SearchEngines_Collapse);
}

// Keeps the picture's name in the node next to the icon, since a QIcon cannot be asked which
// picture it was made from.
void SearchEnginesPage::SetImage(QTreeWidgetItem* node, const QString& image) {
    node->setData(0, ImageRole, image);
    node->setIcon(0, ImageOf(image, this));
}

// Ticks are changed through here so that the stored flag and the picture cannot drift apart;
// Save_Selected_Engines reads the flag, the user sees the picture.
void SearchEnginesPage::SetChosen(QTreeWidgetItem* node, bool chosen) {
    node->setData(0, ChosenRole, chosen);
    SetImage(node, chosen ? QStringLiteral("Check") : QStringLiteral("NoCheck"));
}

// Scans each category's children for the key, for example "SEARCHKEY7" for engine 7. The text must
// be built exactly as Populate_Search_Engines builds it, or no node is found.
QTreeWidgetItem* SearchEnginesPage::EngineNode(int searchEngineId) const {
    const QString key = QStringLiteral("SEARCHKEY") + QString::number(searchEngineId);
    for (int c = 0; c < tree_SearchEngines->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree_SearchEngines->topLevelItem(c);
        for (int e = 0; e < category->childCount(); ++e) {
            if (category->child(e)->data(0, KeyRole).toString() == key) {
                return category->child(e);
            }
        }
    }
    return nullptr;
}

// Expects an empty tree, because nodes are appended and none are cleared first. A project without
// a row in Projects leaves the options as the constructor set them.
void SearchEnginesPage::Populate_Search_Engines(int projectId) {
    QSqlQuery categories(Catalogue::Db());
    // The categories are copied out and their query finished before the loop runs a further query
    // for each of them.
    QList<QPair<qlonglong, QString>> categoryRows;
    if (Catalogue::Exec(categories, QStringLiteral("SELECT CategoryID, Category FROM "
                                                   "SearchEngineCategories ORDER BY CategoryID"))) {
        while (categories.next()) {
            categoryRows.append({categories.value(0).toLongLong(), categories.value(1).toString()});
        }
    }
    categories.finish();
    // Categories of the same name (in any case) share one node.
    QHash<QString, QTreeWidgetItem*> byName;
    for (const auto& [categoryId, name] : std::as_const(categoryRows)) {
        QSqlQuery engines(Catalogue::Db());
        if (!Catalogue::Exec(engines,
                             QStringLiteral("SELECT SearchEngineID, Name FROM SearchEngines WHERE "
                                            "CategoryID = ? ORDER BY SearchEngineID"),
                             {categoryId})) {
            continue;
        }
        QTreeWidgetItem* node = nullptr;
        while (engines.next()) {
            // The category node is made when its first engine row arrives, so a category without
            // engines does not appear. With "News" and then "NEWS", both having engines, the
            // second finds the first's node and the label stays "News".
            if (!node) {
                node = byName.value(name.toCaseFolded());
                if (!node) {
                    node = new QTreeWidgetItem(tree_SearchEngines);
                    node->setData(0, KeyRole, QStringLiteral("CAT") + name);
                    node->setText(0, name);
                    SetImage(node, QStringLiteral("Search"));
                    byName.insert(name.toCaseFolded(), node);
                }
            }
            auto* engine = new QTreeWidgetItem(node);
            engine->setData(0, KeyRole, QStringLiteral("SEARCHKEY") + engines.value(0).toString());
            engine->setText(0, engines.value(1).toString());
            SetChosen(engine, false);
        }
    }

    QSqlQuery selected(Catalogue::Db());
    if (Catalogue::Exec(selected,
                        QStringLiteral("SELECT SearchEngineID FROM SelectedSearchEngines "
                                       "WHERE ProjectID = ?"),
                        {projectId})) {
        while (selected.next()) {
            // A stored engine that has no node in the tree is passed over.
            if (QTreeWidgetItem* engine = EngineNode(selected.value(0).toInt())) {
                SetChosen(engine, true);
            }
        }
    }
    selected.finish();

    QSqlQuery row(Catalogue::Db());
    if (Catalogue::Exec(row,
                        QStringLiteral("SELECT MaxSearchResults, RetrieveGraphics FROM Projects "
                                       "WHERE ProjectID = ?"),
                        {projectId}) &&
        row.next()) {
        chk_graphics->setChecked(!row.value(1).isNull() && row.value(1).toLongLong() != 0);
        // A missing count and a stored 0 both come out as 0 here and are shown as 15.
        const qlonglong pages = row.value(0).isNull() ? 0 : row.value(0).toLongLong();
        txt_numpages->setText(QString::number(pages == 0 ? kDefaultPages : pages));
    }
}

int SearchEnginesPage::LeadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
         ++i) {
        // The cap is applied at each digit, so the value cannot overflow however many digits are
        // typed, and the result fits an int. "300 pages" goes 3, 30, 300 and stops at the blank;
        // "-5" stops at the sign and gives 0.
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), 1000000);
    }
    return int(value);
}

// Replaces the project's stored choice with what the tree shows. For the count, "300" adds the
// warning and is stored as 255, while an empty box reads as 0 and is stored as 15.
void SearchEnginesPage::Save_Selected_Engines(int projectId, QStringList* messages) {
    int pages = LeadingNumber(txt_numpages->text());
    if (pages > kMaxPages) {
        *messages << QStringLiteral("You only return a maximum of 255 pages per search engine.");
        pages = kMaxPages;
    }
    // A count of none would follow no result at all; the page shows 15 then.
    if (pages == 0) {
        pages = kDefaultPages;
    }
    // The old rows go first, so an engine that was unticked is gone simply because the loop below
    // does not insert it again.
    QSqlQuery q(Catalogue::Db());
    Catalogue::Exec(q, QStringLiteral("DELETE FROM SelectedSearchEngines WHERE ProjectID = ?"),
                    {projectId});
    for (int c = 0; c < tree_SearchEngines->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree_SearchEngines->topLevelItem(c);
        for (int e = 0; e < category->childCount(); ++e) {
            QTreeWidgetItem* engine = category->child(e);
            const QString key = engine->data(0, KeyRole).toString();
            bool ok = false;
            // "SEARCHKEY" is nine characters long, so the ID starts at position 9: "SEARCHKEY12"
            // gives 12. The prefix is checked in the condition that follows, before the number is
            // used.
            const qlonglong id = key.mid(9).toLongLong(&ok);
            if (!key.startsWith(QLatin1String("SEARCHKEY")) || !ok ||
                !engine->data(0, ChosenRole).toBool()) {
                continue;
            }
            Catalogue::Exec(q,
                            QStringLiteral("INSERT INTO SelectedSearchEngines (ProjectID, "
                                           "SearchEngineID) VALUES (?, ?)"),
                            {projectId, id});
        }
    }
    Catalogue::Exec(q,
                    QStringLiteral("UPDATE Projects SET SummaryOutput = 1, RetrieveGraphics = ?, "
                                   "MaxSearchResults = ? WHERE ProjectID = ?"),
                    {chk_graphics->isChecked() ? 1 : 0, pages, projectId});
}

// Clicking an engine flips its tick. Categories are told apart by the "CAT" prefix of their key
// and are left alone, as they have no tick of their own.
void SearchEnginesPage::tree_SearchEngines_NodeClick(QTreeWidgetItem* node) {
    if (!node || node->data(0, KeyRole).toString().startsWith(QLatin1String("CAT"))) {
        return;
    }
    SetChosen(node, !node->data(0, ChosenRole).toBool());
}

// Engine nodes have no children, so it is a category that opens or closes here and no tick is
// painted over by a folder.
void SearchEnginesPage::tree_SearchEngines_Expand(QTreeWidgetItem* node) {
    SetImage(node, QStringLiteral("SearchOpen"));
}

void SearchEnginesPage::tree_SearchEngines_Collapse(QTreeWidgetItem* node) {
    SetImage(node, QStringLiteral("SearchClosed"));
}

bool SearchEnginesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_numpages && event->type() == QEvent::FocusIn) {
        // Queued, so that the selection is made after the current event is dealt with. Selected at
        // once, the text would lose its selection again to the mouse press that gave the box the
        // focus.
        QMetaObject::invokeMethod(txt_numpages, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
