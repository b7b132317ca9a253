#include "UseNetMIME.h"

namespace UseNetModule {

namespace {

// The field a part's header line of that name fills; header names are
// matched without regard to letter case, as mail and news define them.
// nullptr for any other name.
QString* fieldNamed(MIMEHeader& header, QStringView name) {
    if (name.compare(u"Content-Base", Qt::CaseInsensitive) == 0) {
        return &header.ContentBase;
    }
    if (name.compare(u"Content-Type", Qt::CaseInsensitive) == 0) {
        return &header.ContentType;
    }
    if (name.compare(u"Content-Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        return &header.ContentTransferEncoding;
    }
    if (name.compare(u"Content-Subtype", Qt::CaseInsensitive) == 0) {
        return &header.ContentSubtype;
    }
    if (name.compare(u"Content-ID", Qt::CaseInsensitive) == 0) {
        return &header.ContentID;
    }
    if (name.compare(u"Content-Disposition", Qt::CaseInsensitive) == 0) {
        return &header.ContentDisposition;
    }
    if (name.compare(u"Content-Description", Qt::CaseInsensitive) == 0) {
        return &header.ContentDescription;
    }
    return nullptr;
}

} // namespace

QString GetMIMEBoundary(const QString& headerText) {
    static const QString kParameter = QStringLiteral("BOUNDARY=");
    const qsizetype at = headerText.indexOf(kParameter, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + kParameter.size();
    const qsizetype cr = headerText.indexOf(QLatin1Char('\r'), start);
    if (cr < 0) {
        return {};
    }
    QString value = headerText.mid(start, cr - start);
    if (value.startsWith(QLatin1Char('"'))) {
        value.remove(0, 1);
    }
    if (value.endsWith(QLatin1Char('"'))) {
        value.chop(1);
    }
    return value;
}

void SplitMIMEParts(const QString& bodyText, const QString& boundary, QStringList& AttachmentBodies,
                    QStringList& TextBodies, QList<MIMEHeader>& AttachmentHeaders,
                    QList<MIMEHeader>& TextHeaders) {
    AttachmentBodies = QStringList();
    TextBodies = QStringList();
    AttachmentHeaders = QList<MIMEHeader>();
    TextHeaders = QList<MIMEHeader>();

    const QString& text = bodyText;
    const qsizetype length = text.size();
    const QString delimiter = QStringLiteral("--") + boundary;
    // Positions count from 1 here; consumed is the last character consumed,
    // so the next one to read is at index `consumed` of the text.
    qsizetype consumed = 0;
    bool last = false;
    while (!last) {
        MIMEHeader header;
        // The header block: a line is read up to its CR, and the character
        // after the CR (the LF of CR LF) counts as consumed with it.
        for (;;) {
            const qsizetype cr = text.indexOf(QLatin1Char('\r'), consumed);
            if (cr < 0) {
                break;
            }
            const QStringView line = QStringView(text).mid(consumed, cr - consumed);
            consumed = cr + 2;
            if (line == delimiter) {
                continue;
            }
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0) {
                break;
            }
            QString* field = fieldNamed(header, line.left(colon));
            if (!field) {
                break;
            }
            // The value starts after the colon and the one blank after it.
            *field = colon + 2 <= line.size() ? line.mid(colon + 2).toString() : QString();
        }
        // The part ends where the boundary text itself next occurs.
        qsizetype end = length;
        if (boundary.isEmpty()) {
            last = true;
        } else {
            const qsizetype found = text.indexOf(boundary, qMax<qsizetype>(consumed - 1, 0));
            if (found < 0) {
                last = true;
            } else {
                end = found + 1;
            }
        }
        // The body runs from the line break that ended the header block to
        // two characters before the boundary (the "--" of its delimiter).
        QString body;
        const qsizetype bodyLength = end - consumed - 1;
        if (bodyLength > 0) {
            if (consumed >= 2) {
                body = text.mid(consumed - 2, bodyLength);
            }
        } else {
            last = true;
        }
        if (header.ContentTransferEncoding.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) ==
            0) {
            AttachmentBodies.append(body);
            AttachmentHeaders.append(header);
        } else {
            TextBodies.append(body);
            TextHeaders.append(header);
        }
        if (!last) {
            if (!boundary.isEmpty() && end != 0) {
                // Past the boundary and the character after it: the LF of a
                // delimiter line, or the second dash of the closing one.
                consumed = end + boundary.size() + 1;
            } else {
                last = true;
            }
        }
    }
}

QString GetFileNameFromSubject(const QString& text) {
    Q_UNUSED(text);
    return {};
}

} // namespace UseNetModule
