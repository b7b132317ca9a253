#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Slicing a MIME article into its parts. The routines only cut text: they
// decode nothing, touch no file or table and keep nothing between calls. The
// news run and the news reader use them the same way.
namespace UseNetModule {

// The Content-* values of one part, each exactly as written after the name
// and the blank that follows its colon (no parameter parsing, no unfolding,
// quotes kept).
struct MIMEHeader {
    QString ContentBase;
    QString ContentType;
    QString ContentTransferEncoding;
    QString ContentSubtypeParameters; // no header line fills it
    QString ContentSubtype;
    QString ContentID;
    QString ContentDisposition;
    QString ContentDescription;
};

// The boundary named anywhere in the header block ("boundary=" in any letter
// case), up to the CR that ends its line, in its own letter case; one leading
// and then one trailing double quote removed, nothing else trimmed. "" when
// there is no such parameter or no CR follows it.
QString GetMIMEBoundary(const QString& headerText);

// Cuts the body text at the boundary into parts and sorts them: a part whose
// Content-Transfer-Encoding is base64 (any letter case) goes to the
// attachment lists, every other part (the text before the first delimiter and
// after the closing one included) to the text lists. The four lists are
// replaced; entries at the same position of a body list and its header list
// belong to the same part, and parts keep their order in the text. A body
// keeps its line breaks: it starts with the line break that ended its header
// block and runs up to the line break before the next delimiter.
void SplitMIMEParts(const QString& bodyText, const QString& boundary, QStringList& AttachmentBodies,
                    QStringList& TextBodies, QList<MIMEHeader>& AttachmentHeaders,
                    QList<MIMEHeader>& TextHeaders);

// The last resort for naming an attachment part: it gives no name, whatever
// it is given.
QString GetFileNameFromSubject(const QString& text);

} // namespace UseNetModule
