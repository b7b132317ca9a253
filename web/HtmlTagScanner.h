#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// A one-pass scanner for the HTML of a received page. It works on the page's bytes and hands
// every text back as Latin-1, one character per byte, so that a tag or a link it reports is
// found again, character for character, in the page text the engines keep.
//
// - anchors: the href value of every <A> that has a non-empty one, as written (quotes removed,
//   entities left alone);
// - images: the src value of every <IMG> that has a non-empty one, as written;
// - tags: every tag from "<" to ">", verbatim (line breaks inside a tag included), in document
//   order; end tags, <!DOCTYPE> and <?...?> count as tags, comments do not, and neither does
//   anything inside <script> or <style>;
// - title: the first <title>, entities decoded and blanks collapsed;
// - text: the visible text (no tags, comments, script, style or title), runs of blanks and
//   line breaks collapsed to one blank, a blank between blocks; entities are left as written,
//   so the text can be put back into a page as it stands.
class HtmlTagScanner {
public:
    struct Result {
        QStringList anchors;
        QStringList images;
        QStringList tags;
        // Where each of tags begins in the page (a byte offset), in the same order.
        QList<qsizetype> tagStarts;
        QString title;
        bool hasTitle = false;
        QString text;
    };

    // The tags a caller keeps in Result::tags; the others cost nothing. A tag is kept when its
    // text holds one of `words` (ASCII, any letter case), and with `mapContents` also when
    // it lies in an image map: from a tag holding "<MAP" up to the next holding "</MAP>",
    // both included, in any letter case. Each kept tag is what the full list holds, in order.
    struct TagFilter {
        QList<QByteArray> words;
        bool mapContents = false;
    };

    // Scans the page; the result holds this page's entries only. Without a filter every tag
    // is kept.
    static Result Scan(QByteArrayView page);
    static void Scan(QByteArrayView page, Result& result, const TagFilter* keep = nullptr);
    // The same for a page held as Latin-1 text (one character per byte).
    static Result Scan(QStringView latin1Page);

    // Decodes character references (&amp; &#233; &#xE9; and the HTML 4 names of Latin-1 and a
    // few common typographic characters); an unknown or malformed one is left as written.
    static QString DecodeEntities(QStringView text);
};
