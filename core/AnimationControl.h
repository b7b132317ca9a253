#pragma once
#include <QMovie>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// Plays a silent animated picture (a GIF, through QMovie) in a child window
// of Parent. The object keeps its settings whether or not its window exists;
// it makes the window when it first needs one and makes it again whenever a
// style setting changes, so the properties may be set in any order.
class CAnimate {
public:
    // The resource clip: the download animation that ships with the program.
    static constexpr int kDownloadClip = 1;

    CAnimate();
    ~CAnimate();
    CAnimate(const CAnimate&) = delete;
    CAnimate& operator=(const CAnimate&) = delete;

    // The animation window; nullptr while there is none.
    QLabel* hwnd() const { return window_.data(); }

    bool AutoPlay() const { return autoPlay_; }
    void setAutoPlay(bool value);
    // Centred: the clip is centred in the window; otherwise the window takes
    // the size of the clip's frames when it opens the clip.
    bool Center() const { return center_; }
    void setCenter(bool value);
    QString FileName() const { return fileName_; }
    void setFileName(const QString& path); // also sets ResourceID to 0 and opens the clip
    int ResourceID() const { return resourceId_; }
    void setResourceID(int id); // also empties FileName and opens the clip
    QWidget* Parent() const { return parent_.data(); }
    void setParent(QWidget* parent);
    bool Transparent() const { return transparent_; }
    void setTransparent(bool value);
    int Height() const { return height_; }
    void setHeight(int value);
    int Left() const { return left_; }
    void setLeft(int value);
    int Top() const { return top_; }
    void setTop(int value);
    int Width() const { return width_; }
    void setWidth(int value);
    bool Visible() const { return visible_; }
    void setVisible(bool value);

    void AniPlay();
    void AniStop();
    void Move(std::optional<int> left, std::optional<int> top = std::nullopt,
              std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

    bool IsPlaying() const { return playing_; }
    // How many times the window has been made (tests watch the rebuilds).
    int WindowsCreated() const { return windowsCreated_; }
    static QString ResourcePath(int id);

private:
    void CreateAnimateWindow();
    void OpenClip();
    void DestroyAnimateWindow();

    QPointer<QLabel> window_;
    QPointer<QMovie> movie_;
    QPointer<QWidget> parent_;
    bool autoPlay_ = true;
    bool center_ = true;
    bool transparent_ = true;
    bool visible_ = true;
    bool playing_ = false;
    int resourceId_ = 0;
    QString fileName_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int windowsCreated_ = 0;
};
