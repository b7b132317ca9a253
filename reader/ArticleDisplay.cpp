/*
 * Shows one stored article: its header fields, its plain text, and its attachment as a button
 * plus, for an image, a scaled picture. Setting the article counter runs Show, which reads the
 * joined catalogue row, fills the labels, loads the text file and then tries the attachment as a
 * picture. The path kept from that row is what the open, save and delete commands work on; while
 * it is empty they do nothing. The picture's own size is kept apart from the widget's size, so it
 * can be fitted again whenever the panel changes, while zooming alters just the widget.
 */
#include "ArticleDisplay.h"

#include <QPainter>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "EncodedWords.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "OpenAddress.h"
#include "PathGuard.h"
#include "PictureReading.h"
#include "ShownText.h"
#include "WebPrepFiles.h"

namespace {

// Qt's upper limit for a widget's side; zooming in stops here.
constexpr int kMaxSide = QWIDGETSIZE_MAX;

QLabel* Caption(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

QLabel* Value(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Header text comes from the network and could hold tags. As plain text it is shown literally,
    // and so are placeholders such as "<Subject>", which Qt could otherwise take for markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: yellow;"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QString Text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// A header field from the network as a label shows it.
QString Shown(const QVariant& v) {
    return ShownText(Text(v));
}

// The stored article's text: UTF-8 when it is valid, else one character per byte.
// The article's time is kept as ISO text in UTC; a person reads it as the
// system's date and time, in local time. Anything else is shown as it stands.
QString TimeText(const QVariant& v) {
    const QString text = Text(v);
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? FormatGeneralDate(t.toLocalTime()) : text;
}

// A file that cannot be opened gives the same empty text as an empty file.
QString ReadArticleText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One bad sequence makes the whole text be read again as Latin-1, which has a character for
    // each byte value. A lone byte E9, for example, is an error in UTF-8 but reads as "é" in
    // Latin-1.
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}

// Tells from the file type table, loaded on first use, whether the extension belongs to the
// "Images" category. The file itself is not opened, so a name that passes can still turn out to be
// damaged when Show reads it.
bool IsImagesCategory(const QString& path) {
    if (!FileTypeTable.loaded) {
        LoadFileTypes();
    }
    // The type is told by the last extension of the file's own name, so dots
    // earlier in an attachment's name ("holiday.2026.png") change nothing.
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty()) {
        return false;
    }
    const int row = FindFileTypeRow(extension);
    // Row 0 counts as no match here, and the upper bound is checked before the row is read.
    return row > 0 && row < FileTypeTable.rows.size() &&
           FileTypeTable.rows.at(row).Category == QLatin1String("Images");
}

} // namespace

ArticleImage::ArticleImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image1"));
}

// Replaces the picture and schedules a repaint. The widget's size is not touched: the caller sets
// it, as Show does through ResizeImage.
void ArticleImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void ArticleImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole picture is stretched over the whole widget, so its proportions are right only if
    // the widget was given a size of the same proportions. FitPicture provides that.
    painter.drawImage(QRectF(rect()), picture_, QRectF(picture_.rect()));
}

// Builds the header above a body that is split between the text and the picture column. Widgets
// get a parent as they are made, so Qt deletes them with this display.
ArticleDisplay::ArticleDisplay(const QString& picturePanelName, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ArticleDisplay"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("SSSplitter2"));
    outer->addWidget(split);

    auto* header = new QFrame(split);
    header->setObjectName(QStringLiteral("SSPanel1"));
    // The selector names the frame by its object name, so the background applies to it and is not
    // inherited as a rule by the labels and button inside.
    header->setStyleSheet(QStringLiteral("#SSPanel1 { background: #000080; }"));
    auto* grid = new QGridLayout(header);
    button_attachment = new QPushButton(header);
    button_attachment->setObjectName(QStringLiteral("button_attachment"));
    button_attachment->setToolTip(QStringLiteral("Load the appropriate viewer for this file"));
    button_attachment->setIconSize(QSize(32, 32));
    button_attachment->setEnabled(false);
    // The filter is how a right click on the button becomes AttachmentMenuRequested; the clicked
    // signal covers the left button.
    button_attachment->installEventFilter(this);
    connect(button_attachment, &QPushButton::clicked, this,
            &ArticleDisplay::button_attachment_Click);
    grid->addWidget(button_attachment, 0, 0, 3, 1);
    lbl_Subject = Value(header, "lbl_Subject");
    lbl_From = Value(header, "lbl_From");
    lbl_Organization = Value(header, "lbl_Organization");
    lbl_ArticleNumber = Value(header, "lbl_ArticleNumber");
    lbl_Date = Value(header, "lbl_Date");
    lbl_Time = Value(header, "lbl_Time");
    grid->addWidget(Caption(header, QStringLiteral("Subject:")), 0, 1);
    grid->addWidget(lbl_Subject, 0, 2);
    grid->addWidget(Caption(header, QStringLiteral("From:")), 1, 1);
    grid->addWidget(lbl_From, 1, 2);
    grid->addWidget(Caption(header, QStringLiteral("Organization:")), 2, 1);
    grid->addWidget(lbl_Organization, 2, 2);
    grid->addWidget(Caption(header, QStringLiteral("Article Number:")), 0, 3);
    grid->addWidget(lbl_ArticleNumber, 0, 4);
    grid->addWidget(Caption(header, QStringLiteral("Date:")), 1, 3);
    grid->addWidget(lbl_Date, 1, 4);
    grid->addWidget(Caption(header, QStringLiteral("Time:")), 2, 3);
    grid->addWidget(lbl_Time, 2, 4);
    // Spare width goes to the two value columns, two parts to the subject side and one to the
    // number side; the caption columns get no share.
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 1);

    BodySplitter = new QSplitter(Qt::Horizontal, split);
    BodySplitter->setObjectName(QStringLiteral("SSSplitter3"));
    web1 = new QPlainTextEdit(BodySplitter);
    web1->setObjectName(QStringLiteral("web1"));
    web1->setReadOnly(true);
    auto* column = new QWidget(BodySplitter);
    column->setObjectName(QStringLiteral("SSSplitter4"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    Toolbar1 = new QToolBar(column);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    QAction* zoomIn =
        Toolbar1->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Zoom In"));
    zoomIn->setObjectName(QStringLiteral("ZIN"));
    QAction* zoomOut = Toolbar1->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                           QStringLiteral("Zoom Out"));
    zoomOut->setObjectName(QStringLiteral("ZOU"));
    connect(zoomIn, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("ZIN")); });
    connect(zoomOut, &QAction::triggered, this,
            [this] { Toolbar1_ButtonClick(QStringLiteral("ZOU")); });
    PicturePanel = new QFrame(column);
    PicturePanel->setObjectName(picturePanelName);
    // The panel's size changes are watched because the picture and the notice are in no layout and
    // have to be resized by hand in eventFilter.
    PicturePanel->installEventFilter(this);
    Image1 = new ArticleImage(PicturePanel);
    // Placed by hand, without a layout, so that zooming can make the picture larger than the
    // panel, which then clips it.
    Image1->move(TwipsToPixelsX(30, this), 0);
    Image1->hide();
    PictureNotice = new QLabel(PicturePanel);
    PictureNotice->setObjectName(QStringLiteral("PictureNotice"));
    PictureNotice->setTextFormat(Qt::PlainText);
    PictureNotice->setWordWrap(true);
    PictureNotice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    PictureNotice->move(TwipsToPixelsX(30, this), 0);
    PictureNotice->hide();
    columnLayout->addWidget(Toolbar1);
    columnLayout->addWidget(PicturePanel, 1);
    BodySplitter->addWidget(web1);
    BodySplitter->addWidget(column);
    // The order of these two calls makes the header index 0 and the body index 1. The stretch
    // factor below relies on it to give extra height to the body.
    split->addWidget(header);
    split->addWidget(BodySplitter);
    split->setStretchFactor(1, 1);
    // Has to come last, since it writes to the labels, the button, the picture and the notice made
    // above.
    ResetPanes();
}

void ArticleDisplay::ResetPanes() {
    button_attachment->setText(QString());
    button_attachment->setIcon(QIcon());
    // With no path, the open, save and delete commands return at once.
    attachmentPath_.clear();
    lbl_Subject->setText(QStringLiteral("<Subject>"));
    lbl_From->setText(QStringLiteral("<From>"));
    lbl_Organization->setText(QStringLiteral("<Organization>"));
    lbl_ArticleNumber->setText(QStringLiteral("<Article Number>"));
    lbl_Date->setText(QStringLiteral("<Date>"));
    lbl_Time->setText(QStringLiteral("<Time>"));
    Image1->SetPicture(QImage());
    Image1->hide();
    PictureNotice->hide();
}

// Text that is no whole number, or a number outside 32 bits, leaves the counter as it was. Show
// runs in every case, so setting the same value again reloads the article from the catalogue and
// its files.
void ArticleDisplay::setArticleCounter(const QVariant& value) {
    bool ok = false;
    const qint64 index = value.toString().trimmed().toLongLong(&ok);
    if (ok && index >= INT32_MIN && index <= INT32_MAX) {
        articleCounter_ = qint32(index);
    }
    Show();
}

// Loads the article of the current counter. If no row matches, the header labels and the text keep
// what they showed, but the attachment path is gone and the picture stays hidden.
void ArticleDisplay::Show() {
    // Cleared before events are processed below, so a click handled there finds no attachment to
    // open, save or delete.
    attachmentPath_.clear();
    Image1->hide();
    Image1->setCursor(Qt::WaitCursor);
    // Lets the hidden picture take effect on screen before the query and the file reading hold up
    // the event loop.
    QCoreApplication::processEvents();

    QString articleFile;
    bool found = false;
    // Article numbers are unique only within one group on one server, so the join compares number,
    // group and server together. The q.value positions below follow the order of the selected
    // columns: 6 is Subject, 7 Date and 8 From.
    QSqlQuery q = Catalogue::Query();
    q.setForwardOnly(true);
    if (Catalogue::Exec(
            q,
            QStringLiteral("SELECT a.\"Index\", a.ArticleNumber, a.\"Time\", a.Organization, "
                           "a.ArticleFileName, a.AttachmentFileName, g.Subject, g.\"Date\", "
                           "g.\"From\" FROM Articles a INNER JOIN GroupHeaders g ON "
                           "g.ArticleNumber = a.ArticleNumber AND g.NewsGroupID = a.NewsGroupID "
                           "AND g.NewsServerID = a.NewsServerID WHERE a.\"Index\" = ? LIMIT 1"),
            {articleCounter_}) &&
        q.next()) {
        found = true;
        // Encoded words are decoded first, so that ShownText works on the characters they stand
        // for and not on their encoded form.
        lbl_Subject->setText(ShownText(UseNetModule::DecodeHeaderWords(Text(q.value(6)))));
        lbl_From->setText(ShownText(UseNetModule::DecodeHeaderWords(Text(q.value(8)))));
        lbl_Organization->setText(Shown(q.value(3)));
        lbl_ArticleNumber->setText(Text(q.value(1)));
        lbl_Date->setText(Shown(q.value(7)));
        lbl_Time->setText(TimeText(q.value(2)));
        articleFile = Text(q.value(4));
        attachmentPath_ = Text(q.value(5));
        button_attachment->setText(QString());
        button_attachment->setIcon(QIcon());
        if (!attachmentPath_.isEmpty()) {
            button_attachment->setEnabled(true);
            button_attachment->setIcon(WebPrepModule::AssociatedIcon(attachmentPath_));
            const int slash = int(attachmentPath_.lastIndexOf(QLatin1Char('/')));
            const int back = int(attachmentPath_.lastIndexOf(QLatin1Char('\\')));
            // The later of the two separators starts the file name, so paths in either style work:
            // "files/a\pic.png" gives "pic.png". With no separator both searches return -1 and the
            // caption stays empty.
            const int cut = std::max(slash, back);
            button_attachment->setText(cut < 0 ? QString() : attachmentPath_.mid(cut + 1));
        } else {
            button_attachment->setEnabled(false);
        }
    }
    // Ends the read statement before the slower file work, so it does not stay open on the
    // catalogue meanwhile.
    q.finish();

    if (!articleFile.isEmpty() && WebPrepModule::FileExists(articleFile)) {
        web1->setPlainText(ReadArticleText(articleFile));
    } else if (found) {
        // The header shown is the new article's: its text, even an empty
        // one (all of it was an attachment), never the previous article's.
        web1->setPlainText(QString());
    }

    bool picture = false;
    QString notice;
    // The extension is tested first, so an attachment of another type is not read as a picture at
    // all.
    if (!attachmentPath_.isEmpty() && IsImagesCategory(attachmentPath_) &&
        WebPrepModule::FileExists(attachmentPath_)) {
        const PictureReading::Picture read = PictureReading::ReadPicture(attachmentPath_);
        if (read.outcome == PictureReading::Outcome::TooLarge) {
            notice = PictureReading::TooLargeText(read.declaredSize);
        } else if (read.outcome == PictureReading::Outcome::Damaged) {
            notice = PictureReading::DamagedText(read.declaredSize);
        }
        // The size is stored before ResizeImage uses it. An outcome without an image gives a size
        // of zero, which fits to an empty widget, and Image1 then stays hidden while the notice
        // explains.
        pictureSize_ = read.image.size();
        Image1->SetPicture(read.image);
        ResizeImage();
        picture = !read.image.isNull();
    }
    PictureNotice->setText(notice);
    // The text must be set before this, because heightForWidth wraps the current text. The width
    // is what remains to the right of the label's left edge, and not below 0 in a very narrow
    // panel.
    const int noticeWidth = std::max(0, PicturePanel->width() - PictureNotice->x());
    PictureNotice->resize(noticeWidth, PictureNotice->heightForWidth(noticeWidth));
    PictureNotice->setVisible(!notice.isEmpty());
    Image1->setVisible(picture);
    Image1->unsetCursor();
    Image1->update();
}

// Works in 64 bits because the products below can pass the int range: 50000 by 50000 is already
// 2.5 billion.
QSize ArticleDisplay::FitPicture(const QSize& picture, const QSize& panel) {
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    const qint64 pw = panel.width();
    const qint64 ph = panel.height();
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) {
        return {0, 0};
    }
    // The largest size of the picture's proportions inside the panel: the
    // side that meets the panel first decides.
    if (w * ph >= h * pw) {
        // The picture is relatively wider than the panel, so it takes the full width. For 400x200
        // in 100x100, 40000 >= 20000 and the result is 100x50. A height that rounds to 0, as for
        // 1000x1 in the same panel, becomes 1 so that something is drawn.
        return {int(pw), int(std::max<qint64>(1, std::llround(double(h) * pw / w)))};
    }
    // The relatively taller picture takes the full height: 200x400 in 100x100 gives 50x100.
    return {int(std::max<qint64>(1, std::llround(double(w) * ph / h))), int(ph)};
}

// Starts from the picture's own size, not the widget's current one, so it also undoes any zoom.
void ArticleDisplay::ResizeImage() {
    Image1->resize(FitPicture(pictureSize_, PicturePanel->size()));
}

// Zooms by resizing the widget; the picture itself is not rescaled, so repeated steps cost no
// quality. Halving drops a fraction: a side of 101 becomes 50, and doubling that gives 100. An
// unknown key does nothing.
void ArticleDisplay::Toolbar1_ButtonClick(const QString& key) {
    const QSize s = Image1->size();
    if (key == QLatin1String("ZIN")) {
        Image1->resize(int(std::min<qint64>(qint64(s.width()) * 2, kMaxSide)),
                       int(std::min<qint64>(qint64(s.height()) * 2, kMaxSide)));
    } else if (key == QLatin1String("ZOU")) {
        Image1->resize(s.width() / 2, s.height() / 2);
    }
}

void ArticleDisplay::button_attachment_Click() {
    if (attachmentPath_.isEmpty()) {
        return;
    }
    WebSearch::OpenStoredFile(attachmentPath_);
}

void ArticleDisplay::mnu_attach_saveas_Click() {
    if (attachmentPath_.isEmpty()) {
        return;
    }
    // The attachment's path is passed as the suggestion, and an empty result ends the command
    // without copying.
    const QString target = Dialogs::GetSaveFileName(QString(), attachmentPath_);
    if (target.isEmpty()) {
        return;
    }
    const QFileInfo from(attachmentPath_);
    // The comparison below uses canonical paths, so a link or a differently written path to the
    // attachment is recognised too. Both files must exist for it, as the canonical path of a
    // missing file is empty and two empty paths would look equal.
    const QFileInfo to(target);
    // Onto the attachment itself: there is nothing to copy, and replacing
    // it would lose it.
    if (to.exists() && from.exists() && to.canonicalFilePath() == from.canonicalFilePath()) {
        return;
    }
    if (WebPrepModule::FileExists(target)) {
        if (Dialogs::MsgBox(QStringLiteral("This file already exist.\r\nAre you sure you want to "
                                           "replace it?"),
                            Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton1,
                            Dialogs::ProductTitle()) != Dialogs::vbYes) {
            return;
        }
    }
    // Must be paired with restoreOverrideCursor below; a return added in between would leave the
    // wait cursor on for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Through a temporary file beside the target, renamed over it only once
    // the copy is whole: a failed copy leaves the existing file as it was.
    const QString temp =
        to.absolutePath() + QStringLiteral("/.") + to.fileName() + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a part file left from an earlier attempt would make the
    // copy fail. For "pic.png" that file is ".pic.png.part" in the same folder.
    QFile::remove(temp);
    if (QFile::copy(attachmentPath_, temp)) {
        std::error_code error;
        // This rename replaces an existing target, which QFile::rename refuses to do. With the
        // error argument a failed rename is reported there instead of being thrown, so the part
        // file is removed and the cursor restored.
        std::filesystem::rename(QFile::encodeName(temp).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
        if (error) {
            QFile::remove(temp);
        }
    } else {
        QFile::remove(temp);
    }
    QApplication::restoreOverrideCursor();
}

// Asks first, then removes the file; the catalogue row that names it is not changed here.
void ArticleDisplay::mnu_attach_delete_Click() {
    if (attachmentPath_.isEmpty()) {
        return;
    }
    if (Dialogs::MsgBox(QStringLiteral("Are you sure you want to delete this attachment?"),
                        Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton1,
                        Dialogs::ProductTitle()) != Dialogs::vbYes) {
        return;
    }
    // Only a file of the attachments folder is ever deleted from here.
    const QString folder = AppFolder() + QStringLiteral("/Usenet/Attachments");
    if (PathGuard::IsInside(folder, attachmentPath_)) {
        QFile::remove(attachmentPath_);
    }
}

// Handles the panel's resizing and the button's right click. The resize event is passed on after
// use, so the panel still gets it.
bool ArticleDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PicturePanel && event->type() == QEvent::Resize) {
        // The panel already has its new size when this event arrives, so the picture is fitted to
        // the new area.
        ResizeImage();
        const int w = std::max(0, PicturePanel->width() - PictureNotice->x());
        PictureNotice->resize(w, PictureNotice->heightForWidth(w));
    } else if (watched == button_attachment) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (!attachmentPath_.isEmpty()) {
                emit AttachmentMenuRequested();
            }
            // A right press is taken even without an attachment and does not reach the button;
            // other presses go on and lead to the normal click.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
