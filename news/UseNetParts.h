#pragma once
#include <QList>
#include <QString>

#include <functional>

// Part markers of multi-part posts ("Pic.jpg (3/12)", "[02/10]") and the
// search for a post's parts among a group's stored overview headers, shared
// by the news run and the news reader.
namespace UseNetModule {

// One stored overview header. A header that is not found is all empty.
struct ArticleHeader {
    qint32 ArticleNumber = 0;
    QString Subject;
    QString From;
    QString Date; // as the server sent it
    QString MessageID;
    QString Reply;
    qint32 ArticleSize = 0; // bytes, as the server reported it
    qint32 Lines = 0;
};

// True when the subject has a part marker other than (1/1); a marker whose
// numbers do not fit 16 bits gives false.
bool IsMultiPartSubject(const QString& subject);
// The subject without its marker: the text before the opening bracket (a
// blank in front of it included); for a marker at the start, the text after
// the closing bracket less its first character. "" without a marker.
QString GetBaseSubject(const QString& subject);
// n of the first bracket whose text up to a "/" is a number, whether or not
// a closing bracket or a number follows; 0 when there is none or it does
// not fit 16 bits.
qint16 GetPartNumber(const QString& subject);
// m of the marker; 0 without one or when it does not fit 16 bits.
qint16 GetPartCount(const QString& subject);

struct ArticlePart {
    qint16 PartNumber = 0;
    qint32 ArticleNumber = 0;
};

// What the part search found: the parts in ascending part number (part 0
// first when there is one). When the group holds fewer candidate headers
// than the post has parts, no search is made: Parts stays empty and
// FillerEntries counts the candidates.
struct FoundArticleParts {
    QList<ArticlePart> Parts;
    qsizetype FillerEntries = 0;

    // Every part from 1 to partCount is there (part 0 is optional).
    bool HasAllParts(qint16 partCount) const;
    bool Contains(qint16 partNumber) const;
    // The entries of the flat list: two per part, or one per filler.
    qsizetype EntryCount() const { return Parts.size() * 2 + FillerEntries; }
};

// Searches the stored headers of a group for the parts 0 (optional) to
// partCount of the post whose base subject is given. The candidates are the
// headers whose subject holds the base subject's text up to its first "#"
// (letter case ignored, "%" and "_" literal), taken in ascending subject
// order; a part is the first candidate whose GetBaseSubject equals the base
// exactly (letter case counts) and whose part number is the one sought. The
// search ends at the first missing part from 1 on. status is given the
// "Searching for part k of m" texts and progress the share of the current
// pass (0 to 100); stop is asked before each header and, when true, the parts
// found so far are returned. Pending events are processed now and then.
FoundArticleParts FindArticleParts(const QString& baseSubject, qint32 NewsGroupID, qint16 partCount,
                                   const std::function<void(const QString&)>& status = {},
                                   const std::function<void(int)>& progress = {},
                                   const std::function<bool()>& stop = {});

// The stored header of that article of the group; an empty header (numbers 0,
// texts empty) when the group has no such article.
ArticleHeader GetArticleHeader(qint32 NewsServerID, qint32 NewsGroupID, qint32 articleNumber);
// What the header filters read of the stored headers of those articles of the group
// (ascending article numbers), in one query: for each number its ArticleNumber, Subject,
// From, ArticleSize and Lines as GetArticleHeader gives them, the other texts empty.
QList<ArticleHeader> GetHeaderSummaries(qint32 NewsServerID, qint32 NewsGroupID,
                                        const QList<qint32>& articleNumbers);

} // namespace UseNetModule
