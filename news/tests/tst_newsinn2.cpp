#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

// A news run against a real INN2 server (Debian's inn2): the set-up starts
// its own innd in a temporary folder, listening on loopback only, feeds it
// yEnc posts by IHAVE, and the run fetches them the way it fetches from any
// server. Without innd, or when it cannot be started here, the test skips.
class tst_NewsInn2 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listensOnLoopbackOnly();
    void yEncPostsFetched();
};

namespace {

const QString kInnBin = QStringLiteral("/usr/lib/news/bin");
const QByteArray kGroup = "alt.binaries.wendrin";

// One innd of its own: configuration, database and spool in a temporary
// folder, listening on 127.0.0.1 on a free port, run as the news user.
class InnServer {
public:
    ~InnServer() { stop(); }

    // Empty when innd is running; otherwise why it is not, in one line.
    QString start() {
        if (!QFileInfo(kInnBin + QStringLiteral("/innd")).isExecutable()) {
            return QStringLiteral("innd from Debian's inn2 is not installed (no %1/innd)")
                .arg(kInnBin);
        }
        const passwd* news = getpwnam("news");
        if (!news) {
            return QStringLiteral("there is no news user for innd to run as");
        }
        newsUid_ = news->pw_uid;
        newsGid_ = news->pw_gid;
        if (geteuid() == 0) {
            setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv_.isEmpty()) {
                return QStringLiteral("innd runs only as the news user and setpriv, which "
                                      "would make it so, is not installed");
            }
        } else if (geteuid() != newsUid_) {
            return QStringLiteral("innd runs only as the news user, and this test runs as "
                                  "neither root nor news");
        }
        if (!dir_.isValid()) {
            return QStringLiteral("no temporary folder for innd: ") + dir_.errorString();
        }
        QString why;
        // The free port is found by a listener closed again: another program
        // may take it meanwhile, so a start that fails is tried on another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            why = configure();
            if (!why.isEmpty()) {
                return why;
            }
            why = launch();
            if (why.isEmpty()) {
                return {};
            }
            stop();
        }
        return why;
    }

    void stop() {
        if (!innd_) {
            return;
        }
        if (innd_->state() != QProcess::NotRunning) {
            QProcess ctl;
            ctl.setProcessEnvironment(environment());
            startAsNews(ctl, kInnBin + QStringLiteral("/ctlinnd"),
                        {QStringLiteral("-t"), QStringLiteral("5"), QStringLiteral("shutdown"),
                         QStringLiteral("test done")});
            ctl.waitForFinished(8000);
            if (ctl.state() != QProcess::NotRunning) {
                ctl.kill();
                ctl.waitForFinished(2000);
            }
            if (!innd_->waitForFinished(5000)) {
                innd_->kill();
                innd_->waitForFinished(3000);
            }
        }
        innd_.reset();
        endStragglers();
    }

    quint16 port() const { return port_; }
    QString root() const { return dir_.path(); }
    QString log() const {
        QString text;
        for (const char* name : {"errlog", "news.notice", "news.err"}) {
            QFile f(root() + QStringLiteral("/log/") + QLatin1String(name));
            if (f.open(QIODevice::ReadOnly)) {
                text += QString::fromLatin1(f.readAll());
            }
        }
        return text;
    }

    // Offers articles by IHAVE, one after the other, dot-stuffed as the
    // protocol wants; empty when the server took each of them.
    QString feed(const QList<QByteArray>& articles) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port_);
        if (!s.waitForConnected(5000)) {
            return QStringLiteral("no connection to innd: ") + s.errorString();
        }
        QByteArray line = readLine(s);
        if (!line.startsWith("200")) {
            return QStringLiteral("innd greeted with: ") + QString::fromLatin1(line);
        }
        for (const QByteArray& article : articles) {
            const qsizetype from = article.indexOf("Message-ID: ") + 12;
            const QByteArray id = article.mid(from, article.indexOf("\r\n", from) - from);
            s.write("IHAVE " + id + "\r\n");
            line = readLine(s);
            if (!line.startsWith("335")) {
                return QStringLiteral("IHAVE %1 was answered: %2")
                    .arg(QString::fromLatin1(id), QString::fromLatin1(line));
            }
            QByteArray wire;
            for (const QByteArray& l : article.split('\n')) {
                if (l.isEmpty()) {
                    continue; // what follows the last line end
                }
                wire += (l.startsWith('.') ? "." : "") + l + '\n';
            }
            s.write(wire + ".\r\n");
            line = readLine(s);
            if (!line.startsWith("235")) {
                return QStringLiteral("innd refused %1: %2")
                    .arg(QString::fromLatin1(id), QString::fromLatin1(line));
            }
        }
        s.write("QUIT\r\n");
        readLine(s);
        return {};
    }

private:
    static QByteArray readLine(QTcpSocket& s) {
        QDeadlineTimer deadline(5000);
        while (!s.canReadLine() && !deadline.hasExpired()) {
            if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                s.state() != QAbstractSocket::ConnectedState) {
                break;
            }
        }
        return s.canReadLine() ? s.readLine().trimmed() : QByteArray("(no answer)");
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("INNCONF"), root() + QStringLiteral("/etc/inn.conf"));
        // These would override bindaddress: innd listens on 127.0.0.1 only.
        env.remove(QStringLiteral("INND_BIND_ADDRESS"));
        env.remove(QStringLiteral("INND_BIND_ADDRESS6"));
        return env;
    }

    // A test ended by force (a time-out) takes its daemon with it: the
    // child is killed when the test goes, kept across setpriv's change of
    // user. (innd may take minutes to act on SIGTERM.)
    void startAsNews(QProcess& p, const QString& program, const QStringList& arguments) {
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        if (setpriv_.isEmpty()) {
            p.start(program, arguments);
            return;
        }
        p.start(setpriv_, QStringList{QStringLiteral("--reuid=%1").arg(newsUid_),
                                      QStringLiteral("--regid=%1").arg(newsGid_),
                                      QStringLiteral("--init-groups"),
                                      QStringLiteral("--pdeathsig=keep"), program} +
                              arguments);
    }

    static bool write(const QString& path, const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

    // inn.conf and the files innd reads, every path inside the folder; the
    // news user is made their owner when the test runs as root.
    QString configure() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return QStringLiteral("no free port on 127.0.0.1: ") + probe.errorString();
        }
        port_ = probe.serverPort();
        probe.close();
        const QString r = root();
        QDir(r).removeRecursively();
        for (const char* sub :
             {"etc", "db", "spool/articles", "spool/overview", "spool/incoming/tmp",
              "spool/outgoing", "spool/archive", "log", "run", "tmp", "http", "filter"}) {
            if (!QDir().mkpath(r + QLatin1Char('/') + QLatin1String(sub))) {
                return QStringLiteral("could not make %1 in %2").arg(QLatin1String(sub), r);
            }
        }
        const QByteArray p = QFile::encodeName(r);
        const QByteArray bin = QFile::encodeName(kInnBin);
        const QList<std::pair<const char*, QByteArray>> settings{
            {"domain", "wendrin.test"},
            {"pathhost", "inn2.wendrin.test"},
            {"server", "127.0.0.1"},
            {"bindaddress", "127.0.0.1"},
            {"port", QByteArray::number(port_)},
            {"organization", "\"Wendrin tests\""},
            {"mta", "\"/bin/true %s\""},
            {"mailcmd", "/bin/true"},
            {"ovmethod", "tradindexed"},
            {"hismethod", "hisv6"},
            {"enableoverview", "true"},
            {"wireformat", "true"},
            {"artcutoff", "0"},
            {"pgpverify", "false"},
            {"docancels", "none"},
            {"doinnwatch", "false"},
            {"status", "0"},
            {"timer", "0"},
            {"nnrpdloadlimit", "0"},
            {"maxconnections", "20"},
            {"pathnews", "/usr/lib/news"},
            {"pathbin", bin},
            {"pathcontrol", bin + "/control"},
            {"pathfilter", p + "/filter"},
            {"pathetc", p + "/etc"},
            {"pathdb", p + "/db"},
            {"pathspool", p + "/spool"},
            {"patharticles", p + "/spool/articles"},
            {"pathoverview", p + "/spool/overview"},
            {"pathincoming", p + "/spool/incoming"},
            {"pathoutgoing", p + "/spool/outgoing"},
            {"patharchive", p + "/spool/archive"},
            {"pathtmp", p + "/tmp"},
            {"pathlog", p + "/log"},
            {"pathrun", p + "/run"},
            {"pathhttp", p + "/http"},
        };
        QByteArray conf;
        for (const auto& [key, value] : settings) {
            conf += QByteArray(key) + ": " + value + '\n';
        }
        // 127.0.0.1 feeds (IHAVE) and reads: innd hands a connection that
        // asks for MODE READER to nnrpd, as on a server that does both.
        const bool written =
            write(r + "/etc/inn.conf", conf) &&
            write(r + "/etc/storage.conf",
                  "method tradspool {\n    newsgroups: *\n    class: 0\n}\n") &&
            write(r + "/etc/readers.conf",
                  "auth \"loopback\" {\n    hosts: \"127.0.0.1\"\n    default: \"<loopback>\"\n}\n"
                  "access \"loopback\" {\n    users: \"<loopback>\"\n    newsgroups: \"*\"\n"
                  "    access: RPA\n}\n") &&
            write(r + "/etc/incoming.conf",
                  "streaming: true\npeer ME {\n    hostname: \"127.0.0.1\"\n}\n") &&
            write(r + "/etc/newsfeeds", "ME:*::\n") &&
            write(r + "/etc/expire.ctl", "*:A:never:never:never\n") &&
            // innd will not start without control and junk.
            write(r + "/db/active", kGroup + " 0000000000 0000000001 y\n"
                                             "control 0000000000 0000000001 n\n"
                                             "control.cancel 0000000000 0000000001 n\n"
                                             "junk 0000000000 0000000001 n\n") &&
            write(r + "/db/newsgroups", kGroup + "\tWendrin's test group.\n") &&
            write(r + "/db/active.times", "") && write(r + "/db/history", "");
        if (!written) {
            return QStringLiteral("could not write innd's configuration in ") + r;
        }
        if (!setpriv_.isEmpty()) {
            QDirIterator it(r, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            bool owned = ::chown(QFile::encodeName(r).constData(), newsUid_, newsGid_) == 0;
            while (owned && it.hasNext()) {
                owned = ::lchown(QFile::encodeName(it.next()).constData(), newsUid_, newsGid_) == 0;
            }
            if (!owned) {
                return QStringLiteral("could not give %1 to the news user").arg(r);
            }
        }
        QProcess makedbz;
        makedbz.setProcessEnvironment(environment());
        makedbz.setProcessChannelMode(QProcess::MergedChannels);
        startAsNews(makedbz, kInnBin + QStringLiteral("/makedbz"),
                    {QStringLiteral("-i"), QStringLiteral("-o")});
        if (!makedbz.waitForFinished(10000) || makedbz.exitStatus() != QProcess::NormalExit ||
            makedbz.exitCode() != 0) {
            makedbz.kill();
            makedbz.waitForFinished(2000);
            return QStringLiteral("makedbz could not make innd's history: ") +
                   QString::fromLocal8Bit(makedbz.readAll()).simplified();
        }
        return {};
    }

    // innd in the foreground (-f) without filters (-N); ready when it greets.
    QString launch() {
        innd_ = std::make_unique<QProcess>();
        innd_->setProcessEnvironment(environment());
        innd_->setProcessChannelMode(QProcess::MergedChannels);
        startAsNews(*innd_, kInnBin + QStringLiteral("/innd"),
                    {QStringLiteral("-f"), QStringLiteral("-N")});
        if (!innd_->waitForStarted(5000)) {
            return QStringLiteral("innd could not be started: ") + innd_->errorString();
        }
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (innd_->state() == QProcess::NotRunning) {
                const QString said =
                    (QString::fromLocal8Bit(innd_->readAll()) + log()).simplified();
                return QStringLiteral("innd ended at its start with exit code %1%2")
                    .arg(innd_->exitCode())
                    .arg(said.isEmpty() ? QStringLiteral(" (it tells why only to syslog)")
                                        : QStringLiteral(": ") + said);
            }
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(500) && readLine(s).startsWith("200")) {
                s.write("QUIT\r\n");
                s.waitForBytesWritten(1000);
                return {};
            }
            innd_->waitForFinished(100);
        }
        return QStringLiteral("innd did not answer on 127.0.0.1:%1 within 10 seconds").arg(port_);
    }

    // The readers innd started (nnrpd) carry this server's INNCONF: any still
    // running once innd is gone are ended, each by its id.
    void endStragglers() {
        const QByteArray mine = "INNCONF=" + QFile::encodeName(root()) + "/etc/inn.conf";
        for (int round = 0; round < 2; ++round) {
            bool any = false;
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString& pid : pids) {
                bool number = false;
                const int id = pid.toInt(&number);
                if (!number || id == getpid()) {
                    continue;
                }
                QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
                if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(mine)) {
                    ::kill(id, round == 0 ? SIGTERM : SIGKILL);
                    any = true;
                }
            }
            if (!any) {
                return;
            }
            QThread::msleep(300);
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> innd_;
    QString setpriv_;
    uid_t newsUid_ = 0;
    gid_t newsGid_ = 0;
    quint16 port_ = 0;
};

std::unique_ptr<InnServer> inn;

// The sockets listening on port, as "tcp ADDRESS" or "tcp6 ADDRESS" in the kernel's hex
// form (127.0.0.1 is "0100007F"); "unreadable" when the kernel's table cannot be read.
QStringList listenersOn(quint16 port) {
    QStringList found;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile f(QStringLiteral("/proc/net/") + QLatin1String(table));
        if (!f.open(QIODevice::ReadOnly)) {
            if (QByteArray(table) == "tcp") {
                found << QStringLiteral("unreadable");
            }
            continue; // a system without IPv6
        }
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields.at(3) != "0A") {
                continue; // not listening
            }
            const QList<QByteArray> local = fields.at(1).split(':');
            bool ok = false;
            if (local.size() == 2 && local.at(1).toUInt(&ok, 16) == port && ok) {
                found << QLatin1String(table) + QLatin1Char(' ') + QString::fromLatin1(local.at(0));
            }
        }
    }
    return found;
}

// yEnc as careful posters write it, made here rather than by the program
// under test: NUL, LF, CR and '=' always escaped, TAB and SPACE where they
// would begin or end a line, a '.' beginning a line escaped on every other
// line and left to the transport's dot-stuffing on the others.
QByteArray yEncLines(const QByteArray& data, int lineLength) {
    QByteArray out;
    int column = 0;
    int lines = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = char(uchar(data.at(i)) + 42);
        const bool first = column == 0;
        const bool last = column >= lineLength - 1 || i == data.size() - 1;
        const bool escape = c == '\0' || c == '\n' || c == '\r' || c == '=' ||
                            ((c == '\t' || c == ' ') && (first || last)) ||
                            (c == '.' && first && lines % 2 == 0);
        if (escape) {
            out += '=';
            out += char(c + 64);
            column += 2;
        } else {
            out += c;
            ++column;
        }
        if (column >= lineLength) {
            out += "\r\n";
            column = 0;
            ++lines;
        }
    }
    if (column > 0) {
        out += "\r\n";
    }
    return out;
}

QByteArray hex(quint32 crc) {
    return QByteArray::number(crc, 16).rightJustified(8, '0');
}

quint32 crcOf(const QByteArray& data) {
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// The bodies of a post in parts of about equal size (one part: a single-part
// post); badPart's pcrc32 is off by one bit.
QList<QByteArray> yEncPost(const QByteArray& data, const QByteArray& name, int parts,
                           int badPart = 0) {
    QList<QByteArray> bodies;
    const qsizetype step = (data.size() + parts - 1) / parts;
    for (int k = 1; k <= parts; ++k) {
        const QByteArray chunk = data.mid((k - 1) * step, step);
        if (parts == 1) {
            bodies << "=ybegin line=128 size=" + QByteArray::number(data.size()) + " name=" + name +
                          "\r\n" + yEncLines(chunk, 128) +
                          "=yend size=" + QByteArray::number(data.size()) +
                          " crc32=" + hex(crcOf(data)) + "\r\n";
            break;
        }
        const quint32 pcrc = crcOf(chunk) ^ (k == badPart ? 1u : 0u);
        bodies << "=ybegin part=" + QByteArray::number(k) + " total=" + QByteArray::number(parts) +
                      " line=128 size=" + QByteArray::number(data.size()) + " name=" + name +
                      "\r\n" + "=ypart begin=" + QByteArray::number((k - 1) * step + 1) +
                      " end=" + QByteArray::number((k - 1) * step + chunk.size()) + "\r\n" +
                      yEncLines(chunk, 128) + "=yend size=" + QByteArray::number(chunk.size()) +
                      " part=" + QByteArray::number(k) + " pcrc32=" + hex(pcrc) +
                      " crc32=" + hex(crcOf(data)) + "\r\n";
    }
    return bodies;
}

// Bytes that are mostly those yEnc must escape, or that a line must not
// begin or end with, once 42 is added: NUL, LF, CR, '=', '.', TAB, SPACE.
QByteArray awkwardData(int length, quint32 seed) {
    const char awkward[] = {char(214), char(224), char(227), char(19),
                            char(4),   char(223), char(246)};
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        const quint32 r = seed >> 16;
        data[i] = r % 3 == 0 ? awkward[(r / 3) % 7] : char(r & 0xFF);
    }
    return data;
}

QByteArray article(const QByteArray& id, const QByteArray& subject, const QByteArray& body) {
    const QByteArray date = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1();
    QByteArray text = "Path: poster.wendrin.test!not-for-mail\r\n"
                      "From: Poster <poster@wendrin.test>\r\n";
    text += "Newsgroups: " + kGroup + "\r\n";
    text += "Subject: " + subject + "\r\n";
    text += "Message-ID: " + id + "\r\n";
    text += "Date: " + date + "\r\n";
    text += "Organization: Wendrin posters\r\n\r\n";
    return text + body;
}

} // namespace

void tst_NewsInn2::initTestCase() {
    inn = std::make_unique<InnServer>();
    const QString why = inn->start();
    if (!why.isEmpty()) {
        inn.reset();
        QSKIP(qPrintable(why + QStringLiteral(": skipped")));
    }
}

void tst_NewsInn2::cleanupTestCase() {
    inn.reset();
}

// The server the test starts is reachable from this machine only.
void tst_NewsInn2::listensOnLoopbackOnly() {
    QCOMPARE(listenersOn(inn->port()), QStringList{"tcp 0100007F"});
}

// A post of four parts fed out of order, a single-part post and a post of
// three parts one of which has a wrong pcrc32, all in one group of the real
// server; one run keeps the two good files byte for byte, marks their
// articles read, and keeps nothing of the bad post, which stays unread.
void tst_NewsInn2::yEncPostsFetched() {
    const QByteArray wendrin = awkwardData(30000, 17);
    const QByteArray single = awkwardData(9000, 4711);
    const QByteArray broken = awkwardData(12000, 99);
    const QList<QByteArray> four = yEncPost(wendrin, "Wendrin.bin", 4);
    const QList<QByteArray> one = yEncPost(single, "Single.dat", 1);
    const QList<QByteArray> three = yEncPost(broken, "Broken.rar", 3, 2);
    // What a news transport has to carry: every escape, TAB and SPACE escaped
    // at both ends of lines, '.' beginning lines, raw and escaped.
    const QByteArray all = four.join() + one.join();
    for (const char* shape :
         {"=@", "=J", "=M", "=}", "\n=I", "=I\r", "\n=`", "=`\r", "\n.", "\n=n"}) {
        QVERIFY2(all.contains(shape), shape);
    }
    const QByteArray before = "Posted by a friend.\r\n.. and a line that starts with dots.\r\n";
    const QByteArray after = "-- \r\n\tsignature\r\n";
    auto part = [](const QByteArray& name, int k, int n) {
        return "[1/3] - \"" + name + "\" yEnc (" + QByteArray::number(k) + '/' +
               QByteArray::number(n) + ")";
    };
    const QList<QByteArray> fed{
        article("<broken.2@wendrin.test>", part("Broken.rar", 2, 3), three.at(1)),
        article("<wendrin.3@wendrin.test>", part("Wendrin.bin", 3, 4), four.at(2)),
        article("<single@wendrin.test>", "\"Single.dat\" yEnc (1/1)", one.at(0)),
        article("<wendrin.1@wendrin.test>", part("Wendrin.bin", 1, 4), before + four.at(0)),
        article("<broken.3@wendrin.test>", part("Broken.rar", 3, 3), three.at(2)),
        article("<wendrin.4@wendrin.test>", part("Wendrin.bin", 4, 4), four.at(3) + after),
        article("<broken.1@wendrin.test>", part("Broken.rar", 1, 3), three.at(0)),
        article("<wendrin.2@wendrin.test>", part("Wendrin.bin", 2, 4), four.at(1)),
    };
    const QString fedError = inn->feed(fed);
    QVERIFY2(fedError.isEmpty(), qPrintable(fedError + "\n" + inn->log()));

    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 server = f.insert(
        "INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password, Disabled) "
        "VALUES ('127.0.0.1', ?, 0, '', '', 0)",
        {inn->port()});
    const qint32 g = f.insert("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
                              {server, QString::fromLatin1(kGroup)});
    QVERIFY(server > 0 && g > 0);
    f.selectGroup(QStringLiteral("127.0.0.1"), QString::fromLatin1(kGroup));
    {
        ScriptedDialogs dialogs;
        // The run was started by hand: the refused post is told as well.
        dialogs.expectMsgBox(QStringLiteral(
            "The post \"[1/3] - \"Broken.rar\" yEnc\" was passed over: its yEnc attachment "
            "Broken.rar failed its checks (the CRC of part 2 of 3 did not match); nothing of it "
            "was kept."));
        QVERIFY(f.run());
        QVERIFY2(dialogs.allConsumed(), qPrintable(dialogs.log().join("; ")));
    }
    const QString notes = f.lastNotes.join(QLatin1Char('\n'));
    QCOMPARE(QDir(f.attachments()).entryList(QDir::Files, QDir::Name),
             (QStringList{"Single.dat", "Wendrin.bin"}));
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/Wendrin.bin"), wendrin);
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/Single.dat"), single);

    // The server numbered the articles as they came; every header is kept
    // with its read flag, and only the bad post's stay unread.
    QCOMPARE(f.column("SELECT ArticleNumber, MessageID, Read FROM GroupHeaders "
                      "WHERE NewsGroupID = ? ORDER BY ArticleNumber",
                      {g}),
             (QStringList{"1|<broken.2@wendrin.test>|0", "2|<wendrin.3@wendrin.test>|1",
                          "3|<single@wendrin.test>|1", "4|<wendrin.1@wendrin.test>|1",
                          "5|<broken.3@wendrin.test>|0", "6|<wendrin.4@wendrin.test>|1",
                          "7|<broken.1@wendrin.test>|0", "8|<wendrin.2@wendrin.test>|1"}));
    // One row for each file kept, its text what the post said around the data.
    const QStringList rows =
        f.column("SELECT AttachmentFileName, Organization, ArticleFileName FROM Articles "
                 "WHERE NewsGroupID = ? AND NewsServerID = ? ORDER BY AttachmentFileName",
                 {g, server});
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(0).startsWith(f.attachments() + "/Single.dat|Wendrin posters|") &&
                 rows.at(1).startsWith(f.attachments() + "/Wendrin.bin|Wendrin posters|"),
             qPrintable(rows.join("\n")));
    QCOMPARE(NewsRunFixture::readAll(rows.at(1).section(QLatin1Char('|'), 2)), before + after);
    QVERIFY2(notes.contains("\"Broken.rar\" yEnc\" was passed over"), qPrintable(notes));
    QVERIFY2(!QFile::exists(f.attachments() + "/Broken.rar"), qPrintable(notes));
}

QTEST_MAIN(tst_NewsInn2)
#include "tst_newsinn2.moc"
