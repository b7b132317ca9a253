/*
 * Picks fresh file names, makes folders below the data folder, and finds and draws the icon for a
 * file's type. Name drawing and folder making both ask PathGuard before they touch the disk, and a
 * refusal is reported rather than thrown. EnsureFolder can change the process's current folder,
 * against which CreatePath resolves relative paths, so the order of those calls matters. Both
 * drawing overloads end in the pixmap one.
 */
#include "WebPrepFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStyle>

#include "AppFolder.h"
#include "ErrorReport.h"
#include "PathGuard.h"

namespace {

// Far more than a folder of the program ever meets; only a folder that is
// full to the last name would run out.
constexpr int kMaxDraws = 100000;
constexpr int kIconSize = 32;

} // namespace

namespace WebPrepModule {

QString GetUniqueFileName(const QString& folder, const QString& extension, QRandomGenerator* gen) {
    QRandomGenerator* random = gen ? gen : QRandomGenerator::global();
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        // The upper bound is exclusive, so the largest number drawn is 99,999,999.
        const quint32 number = random->bounded(1u, 100000000u);
        const QString candidate = folder + u'/' + QString::number(number) + u'.' + extension;
        if (!PathGuard::IsInside(folder, candidate)) {
            ReportError(QStringLiteral("A file name outside its folder was refused: ") + candidate);
            return {};
        }
        QFile file(candidate);
        // NewOnly makes the existence test and the creation one step; a separate check first would
        // let two callers take the same name. The file closes when it leaves scope and stays
        // behind, empty, to hold the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return candidate;
        }
        // Opening fails either because the name is taken, which calls for another draw, or because
        // the folder takes no files, where more draws would not help.
        if (!QFileInfo::exists(candidate)) {
            // Nothing can be created here; the name is free all the same.
            return candidate;
        }
    }
    return {};
}

bool FileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.isFile() && info.size() != 0;
}

bool EnsureFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    if (QDir::setCurrent(folder)) {
        return true;
    }
    // Also false when the folder exists but cannot be entered, since mkdir refuses an existing
    // one.
    return QDir().mkdir(folder);
}

bool CreatePath(const QString& path) {
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (lastSlash < 0) {
        return true;
    }
    const QString folders = path.left(lastSlash);
    // Only named here: a folder made below it makes it too, so it is not looked at per file.
    const QString dataFolder = AppFolderPath();
    // Made absolute and cleaned so that spellings such as "sub/.." or a doubled slash still
    // compare equal to the data folder.
    const QString cleanFolders = QDir::cleanPath(
        folders.startsWith(u'/') ? folders : QDir::current().absoluteFilePath(folders));
    if (cleanFolders == dataFolder) {
        AppFolder();
        return true;
    }
    if (!PathGuard::IsInside(dataFolder, folders)) {
        ReportError(QStringLiteral("A folder outside the program's folder was not created: ") +
                    folders);
        return true;
    }
    // Most files go to a folder that is already there: one look instead of
    // a refused mkdir and a look.
    if (!QFileInfo(cleanFolders).isDir()) {
        QDir().mkpath(cleanFolders);
    }
    return true;
}

QString GetDriveLetter(const QString& path) {
    return (path.size() >= 2 && path.at(1) == u':') ? path.left(2) : QString();
}

QIcon AssociatedIcon(const QString& filePath) {
    if (filePath.isEmpty()) {
        return {};
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    }
    // Widget styles need a QApplication; under a plain QCoreApplication the icon stays null.
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    return icon;
}

void DrawAssociatedIcon(const QString& filePath, QPixmap* picture) {
    if (!picture || picture->isNull()) {
        return;
    }
    const QIcon icon = AssociatedIcon(filePath);
    if (icon.isNull()) {
        return;
    }
    QPainter painter(picture);
    icon.paint(&painter, QRect(0, 0, kIconSize, kIconSize), Qt::AlignLeft | Qt::AlignTop);
}

void DrawAssociatedIcon(const QString& filePath, QLabel* pictureBox) {
    if (!pictureBox) {
        return;
    }
    // Checked before a pixmap is made, so a label without an icon is not given a blank picture.
    const QIcon icon = AssociatedIcon(filePath);
    if (icon.isNull()) {
        return;
    }
    QPixmap picture = pictureBox->pixmap();
    if (picture.isNull()) {
        // A 20 by 50 label gets a 32 by 50 picture, so the icon is not cut off.
        picture = QPixmap(pictureBox->size().expandedTo(QSize(kIconSize, kIconSize)));
        // A new QPixmap starts with undefined content.
        picture.fill(Qt::transparent);
    }
    DrawAssociatedIcon(filePath, &picture);
    // The drawing went to a copy, so the label shows it only once it is set.
    pictureBox->setPixmap(picture);
}

} // namespace WebPrepModule
