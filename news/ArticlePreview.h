#pragma once
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "UseNetParts.h"

class NewsRetrievalRun;
class PaintPacer;

// One thumbnail of the news window: a picture stretched to the box and the path of the file
// it stands for (its tag; empty: no file). While the pointer is over a box that shows a
// picture, its edges are outlined in red. A click opens the file.
class ThumbnailBox final : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailBox(QWidget* parent = nullptr);

    QPixmap picture() const { return picture_; }
    void setPicture(const QPixmap& picture);
    // A text shown in place of a picture (one too large to show); empty: none.
    QString Notice() const { return notice_; }
    void setNotice(const QString& notice);
    QString Tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    bool Marked() const { return marked_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    QString notice_;
    QString tag_;
    bool marked_ = false;
};

// The left half of the news retrieval window: where the run stands in its newsgroup
// ("Article: i of n"), the header being considered or fetched, and thumbnails of the last
// three attachments decoded (box 1 the newest). Placed on the window at the positions the
// window's layout gives in twips.
class ArticlePreview final : public QWidget {
    Q_OBJECT
public:
    // The preview's top left corner in the window, in twips.
    static constexpr int kLeftTwips = 0;
    static constexpr int kTopTwips = 1000;

    explicit ArticlePreview(QWidget* window);

    // Follows a run's preview signals.
    void Follow(NewsRetrievalRun* run);
    // The window's pacer: the article number and the header lines change with every header,
    // and are painted at its rate (none: at once).
    void SetPacer(PaintPacer* pacer) { pacer_ = pacer; }

    void ShowCurrentArticle(int index);
    void ShowTotalArticles(int total);
    // The header lines; a non-empty extra text (the part of a post) follows the subject.
    void ShowHeader(const UseNetModule::ArticleHeader& header, const QString& extraText = {});
    // Adds a decoded file as the newest thumbnail; the oldest of four drops out.
    void MoveImages(const QString& file);
    // Opens the file of box index (1 to 3); nothing for an empty box. A picture opens at
    // once; any other file only after asking, since it may be a program.
    void Image1_Click(int index);
    // The kinds a thumbnail opens without asking.
    static bool IsPicture(const QString& path);
    static QString OpenAttachmentQuestion(const QString& path);

    std::array<QLabel*, 8> Label1{}; // captions 3 to 7 are used
    QLabel* lbl_CurrentArticle = nullptr;
    QLabel* lbl_of = nullptr;
    QLabel* lbl_TotalArticles = nullptr;
    QLabel* lbl_Subject = nullptr;
    QLabel* lbl_From = nullptr;
    QLabel* lbl_Date = nullptr;
    QLabel* lbl_articlesize = nullptr;
    QLabel* lbl_Bytes = nullptr;
    std::array<ThumbnailBox*, 4> Image1{}; // boxes 1 to 3

    // A label's or box's place in the window, in twips, for the layout rules.
    int LeftTwips(const QWidget* w) const;
    int RightTwips(const QWidget* w) const;

private:
    QLabel* makeLabel(const QString& text, int leftTwips, int topTwips, bool bold);
    void place(QWidget* w, int leftTwips, int topTwips);
    void layOutPosition();
    QPixmap loadPicture(const QString& file, const QSize& size, QString* notice) const;
    // Runs a change of the labels with their painting held by the pacer.
    void Paced(const std::function<void()>& change);
    void ShowHeaderLines(const UseNetModule::ArticleHeader& header, const QString& extraText);
    QWidget* window_;
    PaintPacer* pacer_ = nullptr;
    // "of" and the total have been placed after the number once.
    bool positioned_ = false;
    // The number shown, the latest one given, and whether a paced change is to show it.
    int shownIndex_ = 0;
    int latestIndex_ = 0;
    bool indexWaiting_ = false;
};
