#include "PageProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Catalogue.h"
#include "DirectoryLinks.h"
#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "IncomingFileRecorder.h"
#include "KeywordMatch.h"
#include "LinkCollection.h"
#include "LinkRewriting.h"
#include "MirrorNames.h"
#include "PageRequisites.h"
#include "PathGuard.h"
#include "WebPrepFiles.h"
#include "WebPrepKeywords.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {

void doEvents(const PageProcessing::PageRun& run) {
    if (run.DoEvents) {
        run.DoEvents();
    }
}

void showStatus(const PageProcessing::PageRun& run, const QString& text) {
    if (run.SetStatusText) {
        run.SetStatusText(text);
    }
}

DownloadQueue* currentQueue(const PageProcessing::PageRun& run) {
    return run.Queue ? run.Queue->get() : nullptr;
}

// The local copy of the page: an ordinary page at its path below the mirror
// folder, a directory page under a fresh generated name in its folder, names
// fitted to the file system. "" when the place would not lie inside the
// mirror folder or its path would be too long (*tooLong).
QString localFileOf(const QString& siteFolder, const QString& pagePath, bool directoryPage,
                    bool* tooLong) {
    *tooLong = false;
    if (siteFolder.isEmpty()) {
        return {};
    }
    // Stored under the decoded name, which is what a browser looks for.
    const QString localPath = DecodeSitePath(pagePath);
    if (!directoryPage) {
        return MirrorNames::LocalPath(siteFolder, localPath, tooLong);
    }
    const QString folder =
        pagePath == u"/" ? siteFolder : MirrorNames::LocalPath(siteFolder, localPath, tooLong);
    if (folder.isEmpty()) {
        return {};
    }
    // The folder is made first, so that the generated name is taken at once
    // and no other page can be given it.
    CreatePath(folder + u'/');
    const QString file = GetUniqueFileName(folder, QStringLiteral("HTML"));
    return PathGuard::IsInside(siteFolder, file) ? file : QString();
}

// Writes the page in place of what its local file held: into a new file
// beside it, renamed over it once whole, so that a kill or a full disk leaves
// the old copy or the new one, never a cut one. A link or a shared (hard
// linked) file at that place is replaced, never written through. True when
// the new copy is in place.
bool writeReplacing(const QString& path, const QString& workFolder, const QByteArray& bytes,
                    DirectoryLinks::SavedFile* saved, QString* error) {
    QByteArray stem;
    if (!workFolder.isEmpty()) {
        stem = QFile::encodeName(workFolder) + "/page.part";
    } else {
        // Short enough for any name the file system takes.
        const QFileInfo target(path);
        stem = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                 target.fileName().left(100) + QStringLiteral(".part"));
    }
    // Plain system calls: the work folder is made only when it is missing, which it is for
    // the first page of a run alone.
    bool folderMade = workFolder.isEmpty();
    QByteArray name;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENOENT && !folderMade) {
            folderMade = true;
            QDir().mkpath(workFolder);
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        at += written;
        left -= written;
    }
    const int writeErrno = errno;
    struct stat written {};
    if (left == 0 && ::fstat(fd, &written) == 0) {
        saved->device = quint64(written.st_dev);
        saved->inode = quint64(written.st_ino);
        saved->size = qint64(written.st_size);
        saved->modifiedNs = qint64(written.st_mtim.tv_sec) * 1000000000 + written.st_mtim.tv_nsec;
    }
    const bool closed = ::close(fd) == 0;
    if (left > 0 || !closed) {
        *error = QString::fromLocal8Bit(std::strerror(left > 0 ? writeErrno : errno));
        ::unlink(name.constData());
        return false;
    }
    if (std::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(name.constData());
        return false;
    }
    return true;
}

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

namespace PageProcessing {

QString CharsetOfContentType(QStringView contentType) {
    static const QRegularExpression charset(
        QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:+-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(contentType);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString CharsetOfPage(QStringView page) {
    // A page names its set near its start; the head is all that is read.
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QStringView head = page.left(65536);
    QRegularExpressionMatchIterator it = meta.globalMatch(head);
    while (it.hasNext()) {
        const QString found = CharsetOfContentType(it.next().capturedView(0));
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

QString KeywordText(const QString& visibleText, const QString& headerText, QStringView page) {
    // The header's Content-Type field, then the page's own word.
    static const QRegularExpression field(QStringLiteral("^Content-Type:[ \\t]*([^\\r\\n]*)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    QString charset = CharsetOfContentType(field.match(headerText).captured(1));
    if (charset.isEmpty()) {
        charset = CharsetOfPage(page);
    }
    const QByteArray bytes = visibleText.toLatin1();
    QString text;
    bool decoded = false;
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            text = decoder.decode(bytes);
            decoded = true;
        }
    }
    if (!decoded) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            text = visibleText;
        }
    }
    return HtmlTagScanner::DecodeEntities(text);
}

QString PageType(const QString& pagePath) {
    const QString extension = GetURLFileType(pagePath);
    return extension.isEmpty() ? QStringLiteral("HTML") : extension;
}

QString StoredFileType(const QString& localFile, const QString& wantedType) {
    if (!wantedType.isEmpty()) {
        return wantedType.toLower();
    }
    const QString name = QFileInfo(localFile).fileName();
    const qsizetype query = name.indexOf(u'?');
    if (query < 0) {
        return {};
    }
    const qsizetype dot = name.lastIndexOf(u'.', query);
    return dot < 0 ? QString() : name.mid(dot + 1, query - dot - 1);
}

bool KeepsPage(const NetProject& project, const QString& pageType, const QString& pageText,
               QStringList& mustTerms, QStringList& anyTerms, QStringList& notTerms) {
    bool keep = false;
    const QString type = pageType.toUpper();
    for (const QString& selected : project.FileTypes) {
        if (selected.toUpper() == type) {
            keep = true;
            break;
        }
    }
    if (!project.SearchQueries) {
        return keep;
    }
    // Every query is tested, so the terms of the last one are left behind
    // whatever the earlier ones gave.
    for (const SearchQuery& query : *project.SearchQueries) {
        mustTerms.clear();
        anyTerms.clear();
        notTerms.clear();
        ParseSearchExpression(query.Query, mustTerms, anyTerms, notTerms);
        if (!UseNetModule::MatchesQuery(pageText, mustTerms, anyTerms, notTerms, query.MatchCase)) {
            keep = false;
        }
    }
    return keep;
}

PageOutcome ProcessFile(PageRun& run) {
    PageOutcome outcome;
    if (!run.Project || !run.PageBuffer || !run.SitePagesKept || !run.FilesObject ||
        !run.StopFlag) {
        return outcome;
    }
    QString& buffer = *run.PageBuffer;

    *run.SitePagesKept += 1;

    const QString pagePath = GetURLPath(run.Document);
    outcome.PagePath = pagePath;
    const bool directoryPage = GetTextAfterLastSlash(pagePath).isEmpty();
    bool tooLong = false;
    const QString localFile = localFileOf(run.SiteFolder, pagePath, directoryPage, &tooLong);
    if (localFile.isEmpty()) {
        // Nowhere inside the website's folder to put it: the page is passed
        // over whole, its links included.
        ReportError((tooLong
                         ? QStringLiteral("A page whose local path would be too long for the "
                                          "file system was skipped: ")
                         : QStringLiteral("A page outside the website's folder was skipped: ")) +
                    run.Document);
        *run.SitePagesKept -= 1;
        return outcome;
    }
    outcome.LocalFile = localFile;
    if (directoryPage) {
        DirectoryLinks::RecordResolvedFileName(run.SiteName, pagePath, localFile);
    }
    const QString pageFolder = QFileInfo(localFile).path();
    const QString pageType = PageType(pagePath);

    QStringList scratchMust;
    QStringList scratchAny;
    QStringList scratchNot;
    // The page's words are read only for a project that asks for them.
    const bool queried = run.Project->SearchQueries && run.Project->SearchQueries->Count() > 0;
    const bool keep = KeepsPage(
        *run.Project, pageType, queried ? KeywordText(run.Text, run.HeaderText, buffer) : QString(),
        run.MustTerms ? *run.MustTerms : scratchMust, run.AnyTerms ? *run.AnyTerms : scratchAny,
        run.NotTerms ? *run.NotTerms : scratchNot);
    outcome.Keep = keep;

    LinkCollection::LinkSite site;
    site.HostName = run.HostName;
    site.SiteName = run.SiteName;
    site.SiteFolder = run.SiteFolder;
    site.SiteLevels = run.SiteLevels;
    site.FileTypes = run.Project->FileTypes;
    site.FilesToDownload = run.Project->FilesToDownload;
    QStringList anchorOrigins;
    if (!run.SiteOrigin.isEmpty()) {
        site.SiteOrigin = run.SiteOrigin;
        site.PageOrigin = LinkOrigin(run.Document, run.SiteOrigin);
        site.AnchorOrigins = &anchorOrigins;
    }

    // The page's stylesheets, scripts, icons, srcset pictures and what its styles load are
    // followed on the site, by type, at any depth as files of their kind, never as pages; an
    // object or embed that may show a page is followed as its anchors are.
    QStringList mayBePages;
    PageRequisites::RequisiteLists requisites = PageRequisites::BuildRequisiteLists(
        localFile, pagePath,
        PageRequisites::PageRequisiteLinks(QStringView(buffer).mid(run.HeaderText.size())), site,
        &mayBePages);
    const QStringList anchorList = LinkCollection::BuildAnchorList(
        localFile, pagePath, mayBePages.isEmpty() ? run.Anchors : run.Anchors + mayBePages,
        run.Tags, site);

    // A run that can send its next request early has the page's links queued
    // first, so that the request for the next file (as a rule the page's
    // first picture) goes out while the page is rewritten, written and
    // recorded; its answer waits until the page is done.
    const bool linksFirst = bool(run.SendNextFileEarly);
    const quint8 depth = quint8(qBound(0, run.Tag.toInt(), 255));
    // The page's pictures, requisites and anchors, in that order; run inside a transaction,
    // with no events in between.
    const auto queueLinks = [&] {
        LinkCollection::QueueImages(currentQueue(run), pagePath, run.Images, run.Tags, site);
        PageRequisites::QueueRequisiteLists(currentQueue(run), pagePath, requisites, depth, site);
        LinkCollection::QueueAnchors(currentQueue(run), pagePath, anchorList, depth, site);
    };
    if (linksFirst) {
        QStringList refused;
        site.Refused = &refused;
        {
            // The links' work rows in one transaction, not one each.
            Catalogue::Transaction rows;
            queueLinks();
            if (rows.active()) {
                rows.commit();
            }
        }
        site.Refused = nullptr;
        for (const QString& message : refused) {
            ReportError(message);
        }
        outcome.SentEarly = run.SendNextFileEarly();
    }

    PageRequisites::DisableBaseTags(run.Tags, buffer);
    showStatus(run, QStringLiteral("Converting HTML document..."));

    qint64 writtenLength = -1;
    if (!buffer.isEmpty()) {
        CreatePath(pageFolder + u'/');
        const qsizetype body = buffer.size() - run.HeaderText.size();
        buffer = body > 0 ? buffer.right(body) : QString();
        doEvents(run);
        PageRequisites::ConvertKeptPage(
            buffer, pagePath, {run.HostName, run.SiteName, run.SetProgress, run.DoEvents});
        if (*run.StopFlag) {
            // Cancelled while the page was converted: it is not written,
            // counted, recorded or followed.
            outcome.Stopped = true;
            if (directoryPage) {
                // The name taken for it holds nothing.
                QFile::remove(localFile);
                if (run.PointFolderLinksOnSave) {
                    DirectoryLinks::ForgetSavedPage(run.SiteName, localFile);
                }
            }
            if (run.EndProject) {
                run.EndProject();
            }
            if (run.Unload) {
                run.Unload();
            }
            return outcome;
        }
        showStatus(run, QStringLiteral("Writing converted HTML document..."));
        DirectoryLinks::EarlyPointing pointing;
        if (run.PointFolderLinksOnSave) {
            // Pointed as it will be read back: a character beyond Latin-1 is
            // written as "?".
            for (const QChar c : std::as_const(buffer)) {
                if (c.unicode() > 0xFF) {
                    buffer = QString::fromLatin1(buffer.toLatin1());
                    break;
                }
            }
            pointing = DirectoryLinks::PointLinksBeforeSaving(buffer, pageFolder, run.SiteFolder,
                                                              run.SiteName);
        }
        QString error;
        const QByteArray bytes = buffer.toLatin1();
        DirectoryLinks::SavedFile saved;
        if (writeReplacing(localFile, run.WorkFolder, bytes, &saved, &error)) {
            // Counted and catalogued as converted, as when the website's end
            // points the links.
            writtenLength = bytes.size();
            for (const auto& [at, length] : std::as_const(pointing.inserted)) {
                writtenLength -= length;
            }
            if (run.PointFolderLinksOnSave) {
                DirectoryLinks::NoteSavedPage(localFile, std::move(pointing), saved);
            }
        } else {
            ReportError(QStringLiteral("A page could not be saved: %1 (%2)").arg(localFile, error));
        }
    }

    outcome.Length = writtenLength >= 0 ? writtenLength : fileLength(localFile);
    // Only a page that is on disk is counted and catalogued: one whose copy
    // could not be written (and that had none before) is not.
    outcome.Saved = writtenLength >= 0 || QFileInfo(localFile).isFile();
    WebFile* entry = run.FilesObject->ItemOrOther(pageType.toUpper());
    CIncomingFile record;
    if (keep && !outcome.Saved) {
        // Its links are still followed, as those of a page not kept.
    } else if (keep) {
        if (entry) {
            entry->FilesWritten += 1;
            entry->BytesWritten += outcome.Length;
            entry->FilesRetrieved += 1;
            entry->BytesReceived += outcome.Length;
        }
        record.SourceType = SourceWebsite;
        record.SourceID = run.CurrentWebsiteID;
        record.FullPathname = localFile;
        record.AddFile = true;
        record.Title = run.Title;
        record.URL = pagePath;
        record.ProjectID = run.RunProjectID;
        record.FileLength = outcome.Length;
        record.FileType = StoredFileType(localFile);
        doEvents(run);
        // A run closed during the pause has already told the recorder its
        // website ended; a record now would outlive that.
        if (run.Unloaded && *run.Unloaded) {
            return outcome;
        }
    } else if (entry) {
        entry->FilesDiscarded += 1;
        entry->BytesDiscarded += outcome.Length;
    }

    {
        // The page's catalogue rows and the Pages and UnresolvedLinks rows of
        // its links go in together; no events run in between, so nothing
        // else writes meanwhile (a refused link is reported afterwards).
        QStringList refused;
        site.Refused = &refused;
        Catalogue::Transaction rows;
        if (keep && outcome.Saved) {
            if (run.RecordIncomingFile) {
                run.RecordIncomingFile(record);
            } else {
                modIncomingFile::RecordIncomingFile(record);
            }
        }
        if (!linksFirst) {
            queueLinks();
        }
        // Lost at the commit (a full disk), the page's seen mark would make it
        // count as gone at the website's end.
        if (rows.active() && !rows.commit() && keep && outcome.Saved) {
            modIncomingFile::NoteUnmarkedFile(record);
        }
        for (const QString& message : refused) {
            ReportError(message);
        }
    }

    if (!keep || !outcome.Saved) {
        *run.SitePagesKept -= 1;
    }
    if (!keep) {
        QFile::remove(localFile);
        if (run.PointFolderLinksOnSave) {
            DirectoryLinks::ForgetSavedPage(run.SiteName, localFile);
        }
    }
    return outcome;
}

} // namespace PageProcessing
