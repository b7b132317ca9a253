#pragma once
#include <QHash>
#include <QMap>
#include <QWidget>

#include <functional>

#include "DialOnDemand.h"
#include "ReaderConnection.h"

class ArticleDisplay;
class DBCombo;
class mMail;
class MList;
class PaintPacer;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;

// The "News Reader" window: a server, its groups (all, new, subscribed), the
// headers of the open group, threaded, and the article panes. Closing it only
// hides it; it holds one share of the dial-up line while shown.
class frmNewsReader final : public QWidget, public IReaderView {
    Q_OBJECT
public:
    explicit frmNewsReader(QWidget* parent = nullptr);
    ~frmNewsReader() override;

    ReaderConnection* Connection() const { return conn_; }

    // Life cycle.
    void Form_Load();
    void Form_Activate();
    // The close box: true when the window really unloads (QuitFlag or no
    // servers), false when it was only hidden.
    bool Form_QueryUnload();
    bool NoServers() const { return noServers_; }

    // Buttons.
    void button_close_Click();
    void button_online_Click();
    void button_stop_Click();
    void button_help_Click();
    void button_groups_Click();
    void button_newgroups_Click();
    void button_retrieve_Click();

    // Group pane.
    void list_servers_DropDown();
    void list_servers_Click();
    void ShowGroups();
    void ShowSubscribedGroups();
    void ShowNewGroups() override;
    void list_groups_DblClick();
    void list_groups_KeyPress(int& code);
    void list_groups_MouseDown(int button);
    void list_new_DblClick();
    void list_new_MouseDown(int button);
    void list_subscribed_DblClick();
    void list_subscribed_MouseDown(int button);
    void mnu_news_open_Click();
    void mnu_news_read_Click();
    void mnu_news_unread_Click();
    void mnu_news_subscribe_Click();
    void mnu_news_unsubscribe_Click();
    void idm_refresh_Click();

    // Header list.
    void ShowArticles(qint32 NewsServerID, qint32 NewsGroupID) override;
    static QString GetArticleInfo(const QString& row, int column, const QString& separator);
    // A header row's article number (its last field) and subject (its first,
    // a reply's with its indent), read from the row's own fields.
    QString RowArticleNumber(int row) const;
    QString RowSubject(int row) const;
    void list_articles_Click();
    void list_articles_DblClick();
    void list_articles_MouseDown(int button);
    void mnu_article_read_Click();
    void mnu_article_markread_Click();
    void mnu_article_markunread_Click();
    void mnu_article_selectall_Click();
    void mnu_attach_open_Click();
    void mnu_attach_saveas_Click();
    void mnu_attach_delete_Click();
    void mnu_article_find_Click();
    void mnu_article_findnext_Click();
    int FoundRow() const { return foundRow_; }

    // The group-list window: fetches the named server's full group list.
    // Registered by the news subsystem's window; without one nothing is
    // fetched.
    static void SetGroupRetrieval(std::function<void(const QString& server)> show);
    // The same, for a window that tells why the list did not come whole ("" when it did).
    static void SetGroupListRetrieval(std::function<QString(const QString& server)> fetch);

    // The header list's keyed list: article number to row index.
    const QHash<QString, int>& ArticleRows() const { return articleRows_; }
    // The article numbers queued for retrieval, in turn order.
    QList<qint32>& RetrieveQueue() { return retrieveQueue_; }
    // Fetches the selected headers' articles one after another.
    void GetArticles();
    // Row batches handed to the header list in the last fill (for tests).
    const QList<int>& LastFillBatches() const { return lastBatches_; }

    // IReaderView
    void SetStatus(const QString& text) override;
    void SetProgress(int percent) override;
    void SetBusyPointer(bool busy) override;
    void HideWindow() override;
    void SetOnlineLook(bool online) override;
    void UnpaintQueuedRows() override;
    bool AskHowMany(int count, bool* all, QString* text) override;

    QString SelectedGroup() const;

    QFrame* IDP_Top = nullptr;
    QPushButton* button_stop = nullptr;
    QPushButton* button_retrieve = nullptr;
    QPushButton* button_groups = nullptr;
    QPushButton* button_newgroups = nullptr;
    QPushButton* button_online = nullptr;
    QPushButton* button_close = nullptr;
    QPushButton* button_help = nullptr;
    QComboBox* list_servers = nullptr;
    QSplitter* SSSplitter1 = nullptr;
    QTabWidget* SSTab1 = nullptr;
    DBCombo* list_groups = nullptr;
    QListWidget* list_new = nullptr;
    QListWidget* list_subscribed = nullptr;
    MList* list_articles = nullptr;
    ArticleDisplay* Display = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusText = nullptr;
    QProgressBar* Progress = nullptr;

signals:
    // The window must be released (no servers, or closed while QuitFlag is
    // set); emitted once no wait runs any more.
    void UnloadRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void requestUnload();
    void PaintAllRows(const QColor& color);
    void MarkSelectedGroup(bool read);
    void MarkSelectedArticles(bool read);
    QStringList HeaderRow(const QVariant& subject, const QVariant& size, const QVariant& from,
                          const QVariant& date, const QVariant& number, bool reply) const;

    ReaderConnection* conn_ = nullptr;
    DialOnDemand::LineUse lineUse_;
    bool noServers_ = false;
    bool serverChosen_ = false;
    bool unloadPending_ = false;
    bool unloadEmitted_ = false;
    int busyPointer_ = 0;
    PaintPacer* pacer_ = nullptr;
    // Why the group list last fetched did not come whole; shown once by ShowGroups.
    QString groupsFailure_;
    QHash<QString, int> articleRows_;
    QList<qint32> retrieveQueue_;
    mMail* Decoder = nullptr;
    QList<int> lastBatches_;

    // The last Find: the group's headers in Subject order, what was asked
    // for and where the last match stands (-1 before a Find).
    struct FindHeader {
        QString number, subject, from;
    };
    bool FindMatches(const FindHeader& h) const;
    bool SelectFound(const QString& number);
    QList<FindHeader> findHeaders_;
    QString findText_;
    bool findSubject_ = false;
    bool findFrom_ = false;
    int findAt_ = -1;
    bool findKept_ = false;
    int foundRow_ = -1;
};
