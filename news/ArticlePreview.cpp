/*
 * Shows how a news retrieval run stands: article number and total, the decoded header lines, and
 * thumbnails of the last three decoded attachments. The run's signals, connected in Follow, drive
 * it; label changes go through an optional pacer, while a decoded file shifts the boxes along and
 * enters at box 1. A box holds a picture or a notice, not both, plus a tag with the file's path.
 * Its click comes back to Image1_Click, which opens the tagged file, for some kinds after a
 * question. Positions are given in twips of the window and converted relative to the preview's
 * corner.
 */
#include "ArticlePreview.h"

#include <QFileInfo>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include "EncodedWords.h"
#include "Dialogs.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "NewsRetrievalRun.h"
#include "OpenAddress.h"
#include "PaintPacer.h"
#include "PictureReading.h"

namespace {

constexpr int kGapTwips = 60;
constexpr int kBoxWidthTwips = 1815;
constexpr int kBoxHeightTwips = 1995;
constexpr int kBoxTopTwips = 2520;
// Indexed by box number, so entry 0 is a filler. The boxes stand 1950 twips from left edge to left
// edge; at 1815 wide that leaves 135 between them.
constexpr int kBoxLeftTwips[] = {0, 90, 2040, 3990};

} // namespace

ThumbnailBox::ThumbnailBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// Picture and notice exclude each other: a real picture wipes the notice. A null picture leaves
// the notice as it is but takes away the outline, which is meant for pictures.
void ThumbnailBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    if (picture_.isNull())
        marked_ = false;
    else
        notice_.clear();
    update();
}

// An empty notice leaves the picture alone. MoveImages relies on this when it copies picture and
// notice one after the other: the second call must not undo the first.
void ThumbnailBox::setNotice(const QString& notice) {
    notice_ = notice;
    if (!notice_.isEmpty()) {
        picture_ = QPixmap();
        marked_ = false;
    }
    update();
}

void ThumbnailBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull())
        p.drawPixmap(rect(), picture_);
    else if (!notice_.isEmpty())
        p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, notice_);
    if (marked_) {
        p.setPen(QColor(255, 0, 0));
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are
        // reduced by one; otherwise the right and bottom edges would fall outside the box.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ThumbnailBox::enterEvent(QEnterEvent*) {
    // A box without a picture is not marked.
    marked_ = !picture_.isNull();
    update();
}

void ThumbnailBox::leaveEvent(QEvent*) {
    marked_ = false;
    update();
}

void ThumbnailBox::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending mouse events to the pressed widget, so the release may lie outside the box.
    // Dragging off before letting go thus cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

ArticlePreview::ArticlePreview(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("ArticlePreview"));
    // The size reaches exactly to the far corner of box 3: 3990 + 1815 = 5805 twips wide, and 2520
    // + 1995 - 1000 = 3515 high. A change of the box constants carries over to it.
    setGeometry(TwipsToPixelsX(kLeftTwips, window), TwipsToPixelsY(kTopTwips, window),
                TwipsToPixelsX(kBoxLeftTwips[3] + kBoxWidthTwips, window),
                TwipsToPixelsY(kBoxTopTwips + kBoxHeightTwips - kTopTwips, window));
    Label1[6] = makeLabel(QStringLiteral("Article:"), 120, 1110, true);
    lbl_CurrentArticle = makeLabel(QStringLiteral("0"), 1200, 1110, false);
    // The left positions of this label and the total are provisional; layOutPosition moves both
    // when a number is shown.
    lbl_of = makeLabel(QStringLiteral("of"), 1350, 1110, false);
    lbl_TotalArticles = makeLabel(QStringLiteral("0"), 1560, 1110, false);
    Label1[5] = makeLabel(QStringLiteral("Subject:"), 120, 1350, true);
    lbl_Subject = makeLabel(QStringLiteral("<Subject>"), 1200, 1350, false);
    Label1[4] = makeLabel(QStringLiteral("From:"), 120, 1590, true);
    lbl_From = makeLabel(QStringLiteral("<From>"), 1200, 1590, false);
    Label1[3] = makeLabel(QStringLiteral("Article Date:"), 120, 1830, true);
    lbl_Date = makeLabel(QStringLiteral("<Date>"), 1200, 1830, false);
    Label1[7] = makeLabel(QStringLiteral("Article Size:"), 120, 2100, true);
    lbl_articlesize = makeLabel(QStringLiteral("<Article Size>"), 1200, 2100, false);
    lbl_Bytes = makeLabel(QStringLiteral("bytes"), 1320, 2100, false);
    // Without a size the unit would stand alone beside the placeholder; ShowHeaderLines shows it
    // with the first header.
    lbl_Bytes->hide();
    for (int i = 1; i <= 3; ++i) {
        auto* box = new ThumbnailBox(this);
        box->setObjectName(QStringLiteral("Image1_%1").arg(i));
        place(box, kBoxLeftTwips[i], kBoxTopTwips);
        box->resize(TwipsToPixelsX(kBoxWidthTwips, window_),
                    TwipsToPixelsY(kBoxHeightTwips, window_));
        // The box number is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(box, &ThumbnailBox::clicked, this, [this, i] { Image1_Click(i); });
        Image1[i] = box;
    }
}

// Adds connections and removes none: following the same run twice would shift the thumbnails twice
// for one file. The connections end by themselves when the run or the preview is destroyed.
void ArticlePreview::Follow(NewsRetrievalRun* run) {
    connect(run, &NewsRetrievalRun::HeaderIndexChanged, this, &ArticlePreview::ShowCurrentArticle);
    connect(run, &NewsRetrievalRun::HeaderTotalChanged, this, &ArticlePreview::ShowTotalArticles);
    connect(run, &NewsRetrievalRun::HeaderShown, this,
            [this](const UseNetModule::ArticleHeader& header, const QString& extra) {
                ShowHeader(header, extra);
            });
    connect(run, &NewsRetrievalRun::AttachmentDecoded, this, &ArticlePreview::MoveImages);
}

QLabel* ArticlePreview::makeLabel(const QString& text, int leftTwips, int topTwips, bool bold) {
    auto* label = new QLabel(this);
    // Subjects and senders come from the network: never read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    label->setFont(font);
    label->setText(text);
    // The labels are not in a Qt layout, so their size must be fitted by hand after a text change.
    // The neighbours are placed by the resulting width.
    label->adjustSize();
    place(label, leftTwips, topTwips);
    return label;
}

// Takes window coordinates and subtracts the preview's own corner, since a child is moved relative
// to its parent: a top of 1110 twips becomes 110 inside the preview.
void ArticlePreview::place(QWidget* w, int leftTwips, int topTwips) {
    w->move(TwipsToPixelsX(leftTwips - kLeftTwips, window_),
            TwipsToPixelsY(topTwips - kTopTwips, window_));
}

// The reverse of place. The position went through whole pixels, so the result can differ a little
// from the twips first given.
int ArticlePreview::LeftTwips(const QWidget* w) const {
    return qRound(PixelsToTwipsX(w->x(), window_)) + kLeftTwips;
}

int ArticlePreview::RightTwips(const QWidget* w) const {
    return qRound(PixelsToTwipsX(w->x() + w->width(), window_)) + kLeftTwips;
}

void ArticlePreview::layOutPosition() {
    // "of" and the total follow the number, 60 twips apart, whatever its width.
    lbl_of->move(lbl_CurrentArticle->x() + lbl_CurrentArticle->width() +
                     TwipsToPixelsX(kGapTwips, window_),
                 lbl_of->y());
    // Reads the new place of "of", so the two moves must keep this order. With the number at 80
    // and 21 wide, and a gap of 4 pixels, "of" goes to 105; if it is 10 wide, the total goes to
    // 119.
    lbl_TotalArticles->move(lbl_of->x() + lbl_of->width() + TwipsToPixelsX(kGapTwips, window_),
                            lbl_TotalArticles->y());
}

// The changes passed by ShowHeader and ShowTotalArticles refer to their callers' arguments, so a
// change has to run before this returns.
void ArticlePreview::Paced(const std::function<void()>& change) {
    if (pacer_) {
        pacer_->Change(this, change);
    } else {
        change();
    }
}

void ArticlePreview::ShowCurrentArticle(int index) {
    latestIndex_ = index;
    // A run walks headers by the thousand a second: the number and the layout after it follow
    // at the pace of the window's paints, the latest number only, and no text is made for a
    // number nobody sees.
    if (indexWaiting_ || (positioned_ && index == shownIndex_)) {
        return;
    }
    // Reads latestIndex_ when it runs and carries no number itself. If 5 is shown and 6, 7 and 8
    // arrive before the pacer calls back, 6 queues this, 7 and 8 merely update latestIndex_, and 8
    // is shown. If the number is back at 5 by then, nothing is redrawn.
    const auto show = [this] {
        indexWaiting_ = false;
        if (positioned_ && latestIndex_ == shownIndex_) {
            return;
        }
        shownIndex_ = latestIndex_;
        lbl_CurrentArticle->setText(QString::number(shownIndex_));
        lbl_CurrentArticle->adjustSize();
        layOutPosition();
    };
    if (pacer_ && positioned_) {
        // Set first: the pacer may show it at once.
        indexWaiting_ = true;
        pacer_->Later(this, show);
    } else {
        Paced(show);
    }
    // Set after the first display: shownIndex_ starts at 0, and with this set earlier a first
    // index of 0 would count as already shown and leave the labels at their provisional places.
    positioned_ = true;
}

void ArticlePreview::ShowTotalArticles(int total) {
    const QString text = QString::number(total);
    // Compared as text, so no separate member is needed. The total is the last label of its row,
    // which is why a new width needs no layout afterwards.
    if (lbl_TotalArticles->text() == text) {
        return;
    }
    Paced([&] {
        lbl_TotalArticles->setText(text);
        lbl_TotalArticles->adjustSize();
    });
}

void ArticlePreview::ShowHeader(const UseNetModule::ArticleHeader& header,
                                const QString& extraText) {
    Paced([&] { ShowHeaderLines(header, extraText); });
}

void ArticlePreview::ShowHeaderLines(const UseNetModule::ArticleHeader& header,
                                     const QString& extraText) {
    // Decoded before the extra text is joined on, which is shown as given: "Holiday" with "2/5"
    // becomes "Holiday - 2/5".
    const QString subject = UseNetModule::DecodeHeaderWords(header.Subject);
    lbl_Subject->setText(extraText.isEmpty() ? subject
                                             : subject + QStringLiteral(" - ") + extraText);
    lbl_Subject->adjustSize();
    lbl_From->setText(UseNetModule::DecodeHeaderWords(header.From));
    lbl_From->adjustSize();
    lbl_Date->setText(header.Date);
    lbl_Date->adjustSize();
    lbl_articlesize->setText(FormatListNumber(header.ArticleSize));
    lbl_articlesize->adjustSize();
    lbl_Bytes->move(lbl_articlesize->x() + lbl_articlesize->width() +
                        TwipsToPixelsX(kGapTwips, window_),
                    lbl_Bytes->y());
    lbl_Bytes->show();
}

QPixmap ArticlePreview::loadPicture(const QString& file, const QSize& size,
                                    QString* notice) const {
    // Read straight at the box's size: stretched, and no large picture held;
    // one whose size alone would freeze the window, or that declares more than
    // its file can hold, is not decoded.
    const PictureReading::Picture p = PictureReading::ReadThumbnail(file, size);
    // The notice is written for these two outcomes alone. A null pixmap with an untouched, empty
    // notice therefore tells MoveImages that there is nothing to show in the box.
    if (p.outcome == PictureReading::Outcome::TooLarge)
        *notice = PictureReading::TooLargeText(p.declaredSize);
    else if (p.outcome == PictureReading::Outcome::Damaged)
        *notice = PictureReading::DamagedText(p.declaredSize);
    return p.image.isNull() ? QPixmap() : QPixmap::fromImage(p.image);
}

void ArticlePreview::MoveImages(const QString& file) {
    // Copied from the oldest end forward; the other way round, box 1 would be overwritten into
    // both others.
    Image1[3]->setPicture(Image1[2]->picture());
    Image1[3]->setNotice(Image1[2]->Notice());
    Image1[3]->setTag(Image1[2]->Tag());
    Image1[2]->setPicture(Image1[1]->picture());
    Image1[2]->setNotice(Image1[1]->Notice());
    Image1[2]->setTag(Image1[1]->Tag());
    // A file that is no picture leaves box 1 its old picture; its tag names the new file.
    QString notice;
    const QPixmap picture = loadPicture(file, Image1[1]->size(), &notice);
    if (!picture.isNull())
        Image1[1]->setPicture(picture);
    else if (!notice.isEmpty())
        Image1[1]->setNotice(notice);
    Image1[1]->setTag(file);
}

void ArticlePreview::Image1_Click(int index) {
    if (index < 1 || index > 3 || Image1[index]->Tag().isEmpty())
        return;
    const QString path = Image1[index]->Tag();
    // Only a picture opens at once. A page (an HTML attachment) is asked about here; any other
    // file is asked about by the desktop hand-over itself.
    if (!IsPicture(path) && WebSearch::IsPageOrPicture(path) &&
        Dialogs::MsgBox(OpenAttachmentQuestion(path),
                        Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2) !=
            Dialogs::vbYes) {
        return;
    }
    WebSearch::OpenStoredFile(path);
}

bool ArticlePreview::IsPicture(const QString& path) {
    static const QSet<QString> kinds = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("gif"),
        QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("ico"), QStringLiteral("webp")};
    // suffix() takes what follows the last dot, so "photo.JPG" counts as a picture and
    // "photo.jpg.exe" does not. The name alone decides; the content is not read.
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

QString ArticlePreview::OpenAttachmentQuestion(const QString& path) {
    return QStringLiteral("\"") + QFileInfo(path).fileName() +
           QStringLiteral("\" is not a picture: it came with a news article.") +
           QStringLiteral("\n\nOpen it anyway?");
}
