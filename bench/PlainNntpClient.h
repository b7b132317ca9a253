#pragma once
// The plain reference client of the news benchmarks: blocking reads, split on tabs, one
// prepared insert in one transaction for the whole overview.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>

#include "Catalogue.h"

namespace PlainNntpClient {

// The fields of overview line n of the benchmarks' group (after its number), shaped like
// a binaries group's: long subjects, references and an Xref.
inline QByteArray OverviewFields(int n) {
    return "Re: holiday pictures, part " + QByteArray::number(n % 50 + 1) + " of 50 - \"beach_" +
           QByteArray::number(n) + ".jpg\" yEnc (1/12)\tposter" + QByteArray::number(n % 97) +
           "@site-a.test (Poster Name)\tSat, 26 Dec 2026 18:" + QByteArray::number(10 + n % 50) +
           ":00 +0000\t<part" + QByteArray::number(n) + ".abcdef@site-a.test>\t<root" +
           QByteArray::number(n / 10) + "@site-a.test> <reply" + QByteArray::number(n - 1) +
           "@site-a.test>\t" + QByteArray::number(250000 + n) + '\t' +
           QByteArray::number(1900 + n % 100) +
           "\tXref: news.site-a.test alt.binaries.test:" + QByteArray::number(n);
}


inline int StoredHeaders(qint32 groupId) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("SELECT COUNT(*) FROM GroupHeaders WHERE NewsGroupID = ?");
    q.addBindValue(groupId);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// Fetches the overview of lines 1 to last of the group and stores it under the given ids.
// The seconds it took; -1 when the server could not be reached.
inline double FetchAndStore(quint16 port, const QByteArray& group, int last, qint32 serverId,
                            qint32 groupId, int* stored) {
    QElapsedTimer timer;
    timer.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return -1;
    auto line = [&]() -> QByteArray {
        while (!s.canReadLine()) {
            if (!s.waitForReadyRead(10000))
                return {};
        }
        QByteArray l = s.readLine();
        l.chop(l.endsWith("\r\n") ? 2 : 1);
        return l;
    };
    line(); // greeting
    s.write("GROUP " + group + "\r\n");
    line();
    s.write("XOVER 1-" + QByteArray::number(last) + "\r\n");
    line();
    QSqlDatabase db = Catalogue::Db();
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT OR IGNORE INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
              "Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, Lines, Read) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    for (;;) {
        const QByteArray l = line();
        if (l == "." || l.isNull())
            break;
        const QList<QByteArray> f = l.split('\t');
        q.bindValue(0, serverId);
        q.bindValue(1, groupId);
        q.bindValue(2, f.value(0).toInt());
        q.bindValue(3, QString::fromLatin1(f.value(1)));
        q.bindValue(4, QString::fromLatin1(f.value(2)));
        q.bindValue(5, QString::fromLatin1(f.value(3)));
        q.bindValue(6, QString::fromLatin1(f.value(4)));
        q.bindValue(7, QString::fromLatin1(f.value(5).split(' ').last()));
        q.bindValue(8, f.value(6).toInt());
        q.bindValue(9, f.value(7).toInt());
        q.exec();
    }
    db.commit();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *stored = StoredHeaders(groupId);
    return seconds;
}

} // namespace PlainNntpClient
