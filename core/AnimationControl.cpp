/*
 * Shows an animated clip in a QLabel placed inside a parent widget. The settings are kept in
 * fields and applied when the label is built, so changing one while a label exists builds a new
 * one. Choosing a file or resource goes through OpenClip, which makes the label if needed, loads
 * the movie and may start it. Without a parent no label is made, and the calls only store their
 * values.
 */
#include "AnimationControl.h"

#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QWidget>

CAnimate::CAnimate() = default;

CAnimate::~CAnimate() {
    DestroyAnimateWindow();
}

// An unknown id gives an empty path, which OpenClip treats as no clip.
QString CAnimate::ResourcePath(int id) {
    if (id == kDownloadClip) {
        return QStringLiteral(":/images/Download.gif");
    }
    return {};
}

// Like the other setters that rebuild, this does nothing visible before a window exists; the
// stored value is used when one is made.
void CAnimate::setAutoPlay(bool value) {
    autoPlay_ = value;
    if (window_) {
        CreateAnimateWindow();
    }
}

void CAnimate::setCenter(bool value) {
    center_ = value;
    if (window_) {
        CreateAnimateWindow();
    }
}

void CAnimate::setParent(QWidget* parent) {
    parent_ = parent;
    if (window_) {
        CreateAnimateWindow();
    }
}

void CAnimate::setTransparent(bool value) {
    transparent_ = value;
    if (window_) {
        CreateAnimateWindow();
    }
}

void CAnimate::setFileName(const QString& path) {
    fileName_ = path;
    // File and resource exclude each other. OpenClip looks at the id first, so it must be 0 for
    // the file name to count.
    resourceId_ = 0;
    OpenClip();
}

void CAnimate::setResourceID(int id) {
    resourceId_ = id;
    fileName_.clear();
    OpenClip();
}

void CAnimate::setHeight(int value) {
    Move(std::nullopt, std::nullopt, std::nullopt, value);
}
void CAnimate::setLeft(int value) {
    Move(value);
}
void CAnimate::setTop(int value) {
    Move(std::nullopt, value);
}
void CAnimate::setWidth(int value) {
    Move(std::nullopt, std::nullopt, value);
}

void CAnimate::setVisible(bool value) {
    visible_ = value;
    if (window_) {
        window_->setVisible(value);
    }
}

void CAnimate::AniPlay() {
    if (!window_) {
        CreateAnimateWindow();
    }
    playing_ = false;
    if (window_ && movie_ && movie_->isValid()) {
        movie_->start();
        // Taken from the movie's own state, so a start that did not succeed is not reported as
        // playing.
        playing_ = movie_->state() == QMovie::Running;
    }
}

void CAnimate::AniStop() {
    if (!window_) {
        return;
    }
    if (movie_) {
        movie_->stop();
    }
    playing_ = false;
}

// Changes only the values that are given: setWidth(200) passes the width alone, and the other
// three stay. Without a window they wait for the next one.
void CAnimate::Move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                    std::optional<int> height) {
    if (left) {
        left_ = *left;
    }
    if (top) {
        top_ = *top;
    }
    if (width) {
        width_ = *width;
    }
    if (height) {
        height_ = *height;
    }
    if (window_) {
        window_->setGeometry(left_, top_, width_, height_);
        window_->update();
    }
}

void CAnimate::CreateAnimateWindow() {
    bool wasPlaying = false;
    if (window_) {
        // Must be read before the window is destroyed, because that stops the clip and clears the
        // flag.
        wasPlaying = playing_;
        DestroyAnimateWindow();
    }
    if (!parent_) {
        return; // no parent window, no animation window
    }
    auto* label = new QLabel(parent_);
    label->setObjectName(QStringLiteral("SysAnimate32"));
    label->setAlignment(center_ ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
    label->setAutoFillBackground(!transparent_);
    label->setAttribute(Qt::WA_TranslucentBackground, transparent_);
    label->setGeometry(left_, top_, width_, height_);
    window_ = label;
    ++windowsCreated_;
    if (wasPlaying) {
        // window_ is already set here, so OpenClip does not call back into this method.
        OpenClip();
        AniPlay();
    }
    if (visible_) {
        label->show();
        parent_->update();
    } else {
        label->hide();
    }
}

void CAnimate::OpenClip() {
    if (window_) {
        AniStop();
    } else {
        CreateAnimateWindow();
    }
    if (!window_) {
        return;
    }
    // The label has to let go of the movie before the movie is deleted.
    window_->setMovie(nullptr);
    delete movie_.data();
    QString path;
    if (resourceId_ != 0) {
        path = ResourcePath(resourceId_);
    } else if (!fileName_.isEmpty()) {
        path = fileName_;
    }
    bool opened = false;
    if (!path.isEmpty() && QFile::exists(path)) {
        movie_ = new QMovie(path, QByteArray(), window_);
        opened = movie_->isValid();
        if (!opened) {
            delete movie_.data();
        }
    }
    if (opened) {
        // Played endlessly, whatever loop count the file asks for.
        QObject::connect(movie_, &QMovie::finished, movie_, [this] {
            if (playing_ && movie_) {
                movie_->start();
            }
        });
        window_->setMovie(movie_);
        // Loads the first frame, without which frameRect() would have no size to give.
        movie_->jumpToFrame(0);
        if (!center_) {
            // Without centring the window takes the size of the clip's frames.
            window_->resize(movie_->frameRect().size());
        }
    }
    playing_ = false;
    if (opened && autoPlay_) {
        movie_->start();
        playing_ = movie_->state() == QMovie::Running;
    }
}

void CAnimate::DestroyAnimateWindow() {
    if (!window_) {
        return;
    }
    // The movie is stopped and deleted before the label that is its parent.
    AniStop();
    delete movie_.data();
    delete window_.data();
}
