// Throughput of the page scanner on a generated set of about 10 MB of pages, on one core, with
// every tag listed and with only the tags a web run reads. Prints the best of several rounds
// in MB/s (1 MB = 1,000,000 bytes).
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include <cstdio>
#include <iterator>

#include "HtmlTagScanner.h"
#include "LinkCollection.h"

namespace {

// Each word comes with its own separator, a CRLF about one time in twelve and otherwise a space,
// so the result ends in whitespace unless count is 0, which gives an empty array. The list mixes
// in a Latin-1 byte and a character entity, so the text is not pure ASCII.
QByteArray Words(QRandomGenerator& random, int count) {
    static const char* const kWords[] = {"offline", "reading", "site",  "mirror", "page",
                                         "link",    "the",     "of",    "and",    "news",
                                         "archive", "caf\xe9", "&amp;", "index",  "search"};
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += kWords[random.bounded(static_cast<int>(std::size(kWords)))];
        out += (random.bounded(12) == 0) ? "\r\n" : " ";
    }
    return out;
}

// One page of ordinary markup: head with style and script, paragraphs, links, pictures, a
// table, comments and a form, roughly `size` bytes.
QByteArray Page(QRandomGenerator& random, int number, int size) {
    QByteArray page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html><head>\r\n";
    page += "<title>Page " + QByteArray::number(number) + " &ndash; " + Words(random, 5) +
            "</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\r\n";
    page += "<style type=\"text/css\">body { font: 10pt Arial } a:hover { color: red }</style>\r\n";
    // The script holds a bare `<` and an anchor inside a string: text that looks like markup but
    // is not part of the page's own.
    page += "<script language=\"JavaScript\">function go(u) { if (u < 3) { document.write("
            "'<a href=\"x.html\">x</a>'); } }</script>\r\n</head>\r\n<BODY BGCOLOR=white>\r\n";
    int link = 0;
    // The size is tested before a block is added, so a page ends up past `size` by at most one
    // block, plus the closing line.
    while (page.size() < size) {
        switch (random.bounded(6)) {
        case 0:
            page += "<p>" + Words(random, 40) + "</p>\r\n";
            break;
        case 1: {
            // Two statements fix the order of the increments: the first block of this kind links
            // to page1 and rel2, the next to page3 and rel4. Both increments in the one expression
            // below would have no defined order.
            const QByteArray first = QByteArray::number(++link);
            const QByteArray second = QByteArray::number(++link);
            // The two links differ in letter case, quoting and path form. The second also has an
            // unquoted value, a line break inside the tag and a `>` inside a quoted title, which
            // does not end the tag.
            page += "<P>" + Words(random, 10) + "<A HREF=\"/dir" +
                    QByteArray::number(random.bounded(50)) + "/page" + first + ".html\">" +
                    Words(random, 3) + "</A>, <a href='rel" + second +
                    ".htm' class=nav\r\n title=\"go > there\">" + Words(random, 2) +
                    "</a>.</P>\r\n";
            break;
        }
        case 2:
            page += "<img src=\"/images/pic" + QByteArray::number(random.bounded(200)) +
                    ".gif\" width=120 height=80 alt=\"" + Words(random, 3) +
                    "\"><IMG SRC=dot.gif>\r\n";
            break;
        case 3:
            page += "<table border=0><tr><td>" + Words(random, 6) + "</td><td><b>" +
                    Words(random, 4) + "</b></td></tr></table>\r\n";
            break;
        case 4:
            // The anchor lies inside the comment, so it is not a link of the page.
            page += "<!-- generated block " + QByteArray::number(number) +
                    " <a href=\"hidden.html\"> -->\r\n<ul><li>" + Words(random, 8) + "<li>" +
                    Words(random, 8) + "</ul>\r\n";
            break;
        default:
            page += "<form action=\"/cgi-bin/search\" method=get><input type=text name=q>"
                    "<input type=submit value=\"Go\"></form><br>\r\n";
            break;
        }
    }
    return page + "</BODY></html>\r\n";
}

} // namespace

int main() {
    // The fixed seed makes repeated runs of one build scan the same pages, so that their figures
    // can be compared.
    QRandomGenerator random(20240601);
    QList<QByteArray> pages;
    qint64 total = 0;
    // Sizes asked for run from 20,000 to 79,999 bytes, about 50,000 on average, so roughly 200
    // pages are made before the total reaches 10 MB.
    for (int i = 0; total < 10'000'000; ++i) {
        pages.append(Page(random, i, 20'000 + random.bounded(60'000)));
        total += pages.last().size();
    }

    constexpr int kRounds = 7;
    // Every tag listed (what a caller that reads all tags asks for), and the tags a web run
    // reads (the others cost no allocation).
    const std::pair<const char*, const HtmlTagScanner::TagFilter*> modes[] = {
        {"every tag", nullptr},
        {"the web run's tags", &LinkCollection::TagLinesRead()},
    };
    for (const auto& [name, filter] : modes) {
        qint64 best = -1;
        // Summed over all the rounds, hence the division by kRounds when it is printed.
        qint64 found = 0;
        HtmlTagScanner::Result result;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (const QByteArray& page : pages) {
                HtmlTagScanner::Scan(QByteArrayView(page), result, filter);
                found += result.anchors.size() + result.images.size() + result.tags.size() +
                         result.text.size();
            }
            const qint64 ns = timer.nsecsElapsed();
            // The fastest round counts, since other work on the machine can only add time; -1
            // marks that no round has been timed yet.
            if (best < 0 || ns < best)
                best = ns;
        }
        // For example, a best round of 20 ms over 10 MB gives 0.02 s and 500 MB/s.
        const double seconds = static_cast<double>(best) / 1e9;
        std::printf("HtmlTagScanner, %s: %lld pages, %.1f MB, best of %d rounds %.1f ms: %.0f "
                    "MB/s (%lld items)\n",
                    name, static_cast<long long>(pages.size()), static_cast<double>(total) / 1e6,
                    kRounds, seconds * 1e3, static_cast<double>(total) / 1e6 / seconds,
                    static_cast<long long>(found / kRounds));
    }
    return 0;
}
