// Page handling of a run until page processing, link collection, link
// rewriting and directory links are in place: each page is kept as it
// arrived, nothing is queued from it, and no saved page is rewritten at a
// website's end. This file goes when those routines take over ProcessFile
// and ResolveLinks.
#include <QFile>

#include "IncomingFileRecorder.h"
#include "WebPrepFiles.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using namespace WebPrepModule;

void WebRetrievalRun::ProcessFile() {
    const QString pagePath = GetURLPath(WebControl->Document());
    QString localFile;
    if (GetTextAfterLastSlash(pagePath).isEmpty()) {
        // A directory page is saved under a generated name in its folder.
        const QString folder = pagePath == QLatin1String("/") ? SiteFolder : LocalPathFor(pagePath);
        if (!folder.isEmpty()) {
            CreatePath(folder + QLatin1Char('/'));
            localFile = GetUniqueFileName(folder, QStringLiteral("HTML"));
        }
    } else {
        localFile = LocalPathFor(pagePath);
    }
    if (localFile.isEmpty()) {
        return;
    }
    SitePagesKept += 1;
    const qsizetype headerLength = WebControl->HeaderText().size();
    const QString body = PageBuffer.mid(qMin(headerLength, PageBuffer.size()));
    CreatePath(localFile);
    QFile file(localFile);
    qint64 written = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        written = file.write(body.toLatin1());
        file.close();
    }
    QString type = GetURLExtension(pagePath);
    if (type.isEmpty()) {
        type = QStringLiteral("HTML");
    }
    CountWritten(type, qMax<qint64>(0, written));
    const CIncomingFile record = MakeIncomingFile(localFile, true, pagePath);
    if (!DoEvents()) {
        return;
    }
    modIncomingFile::RecordIncomingFile(record);
}

void WebRetrievalRun::ResolveLinks(const QString& siteFolder, const QString& siteName) {
    Q_UNUSED(siteFolder);
    Q_UNUSED(siteName);
}
