#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolBar;

// The attachment's picture, drawn scaled to the widget's own size. It keeps
// the one picture it was given and scales it only while painting, so a
// picture zoomed far in needs no enlarged copy.
class ArticleImage final : public QWidget {
    Q_OBJECT
public:
    explicit ArticleImage(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// One stored news article shown in full: the header labels, the article's
// text (plain text only: no markup, script, link or load from the network),
// the attachment on a button with its file type's icon, and, for a picture,
// a pane fitted to its panel with two zoom buttons. The news reader and the
// article viewer each hold one, with its own state.
class ArticleDisplay final : public QWidget {
    Q_OBJECT
public:
    // pictureePanelName: the name of the panel that holds Image1 in the
    // window ("SSPanel3" in the reader, "SSPanel2" in the viewer).
    explicit ArticleDisplay(const QString& picturePanelName, QWidget* parent = nullptr);

    qint32 ArticleCounter() const { return articleCounter_; }
    // Shows the stored article of that Articles.Index (a number, or its
    // digits as text; anything else shows the current one again).
    void setArticleCounter(const QVariant& value);
    QString AttachmentPath() const { return attachmentPath_; }
    // Back to the placeholders, no attachment, no picture; the text stays.
    void ResetPanes();

    // The largest size of the picture's proportions that fits the panel;
    // an empty size when either has no area.
    static QSize FitPicture(const QSize& picture, const QSize& panel);
    void ResizeImage();
    // "ZIN" doubles the picture's size, "ZOU" halves it.
    void Toolbar1_ButtonClick(const QString& key);
    void button_attachment_Click();
    void mnu_attach_saveas_Click();
    void mnu_attach_delete_Click();

    QSize PictureSize() const { return pictureSize_; }

    QLabel* lbl_Subject = nullptr;
    QLabel* lbl_From = nullptr;
    QLabel* lbl_Organization = nullptr;
    QLabel* lbl_ArticleNumber = nullptr;
    QLabel* lbl_Date = nullptr;
    QLabel* lbl_Time = nullptr;
    QPushButton* button_attachment = nullptr;
    QPlainTextEdit* web1 = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QFrame* PicturePanel = nullptr;
    ArticleImage* Image1 = nullptr;
    // Says so in the picture pane when the attachment is too large to show.
    QLabel* PictureNotice = nullptr;
    QSplitter* BodySplitter = nullptr; // the article text beside the picture column

signals:
    // A right click on the attachment button while an attachment is shown.
    void AttachmentMenuRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void LoadText(const QString& path);

    qint32 articleCounter_ = 0;
    QString attachmentPath_;
    QSize pictureSize_;
};
