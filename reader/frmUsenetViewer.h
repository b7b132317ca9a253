#pragma once
#include <QWidget>

class ArticleDisplay;

// "Usenet Viewer": one stored article outside the news reader, in a child
// window of the main window that keeps its placement and the width of its
// picture column. At most one exists; another article reuses it.
class frmUsenetViewer final : public QWidget {
    Q_OBJECT
public:
    explicit frmUsenetViewer(QWidget* parent = nullptr);

    // The one viewer, created (and loaded) when none is open.
    static frmUsenetViewer* Instance();
    static frmUsenetViewer* Loaded();

    void setArticleCounter(const QVariant& value);
    ArticleDisplay* Display() const { return display_; }
    void Form_Load();
    void Form_Unload();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ArticleDisplay* display_ = nullptr;
    bool loaded_ = false;
    bool unloaded_ = false;
};

// Registers the viewer for the projects window's stored articles.
void RegisterArticleViewer();
