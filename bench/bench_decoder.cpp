// Throughput of the attachment decoder: MB/s of decoded output (1 MB = 1,000,000 bytes) per
// encoding, for 32 MB of random bytes (and of text for quoted-printable), against a plain
// reference decoder (a byte-at-a-time loop; Qt's QByteArray::fromBase64 for base64). Best of
// several rounds, each making a new output as a run does. The last columns are the whole
// Decode(), file in and file out (its output written by threads of its own beside the
// decoding), with the share of the in-memory figure: in a folder on the disk (whose writeback
// may count) and in /dev/shm. yEnc, as one post and as 50 parts in reverse order, counts its
// CRC checks throughout. Aims: 500 MB/s in memory for every encoding, 1,000 for yEnc, the
// file path at 80 %.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

#include "mMail.h"

namespace {

constexpr int kSize = 32'000'000;
constexpr int kRounds = 9;

QByteArray UUEncoded(const QByteArray& data) {
    QByteArray out = "Some text before the picture.\r\nbegin 644 big.bin\r\n";
    out.reserve(data.size() * 14 / 10);
    for (qsizetype at = 0; at < data.size(); at += 45) {
        const qsizetype n = qMin<qsizetype>(45, data.size() - at);
        out += char(32 + n);
        for (qsizetype i = 0; i < n; i += 3) {
            const unsigned char a = data[at + i];
            const unsigned char b = i + 1 < n ? data[at + i + 1] : 0;
            const unsigned char c = i + 2 < n ? data[at + i + 2] : 0;
            const unsigned v[4] = {unsigned(a >> 2), unsigned(((a & 3) << 4) | (b >> 4)),
                                   unsigned(((b & 15) << 2) | (c >> 6)), unsigned(c & 63)};
            for (unsigned x : v)
                out += char(x ? x + 32 : '`');
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

QByteArray Base64Encoded(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 38 + 4);
    for (qsizetype at = 0; at < b64.size(); at += 76)
        out += b64.mid(at, 76) + "\r\n";
    return out;
}

QByteArray QpEncoded(const QByteArray& data) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(data.size() * 3);
    int column = 0;
    for (const char ch : data) {
        const unsigned char c = ch;
        if (column >= 72) {
            out += "=\r\n";
            column = 0;
        }
        if (c >= 33 && c <= 126 && c != '=') {
            out += ch;
            ++column;
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            column += 3;
        }
    }
    return out;
}

// The plain references: one character at a time.
QByteArray ReferenceUU(const QByteArray& text) {
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    bool in = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!in) {
            in = line.startsWith("begin ");
            continue;
        }
        if (line == "end")
            break;
        if (line.isEmpty())
            continue;
        const int n = (line[0] - 32) & 63;
        int produced = 0;
        for (int i = 1; i + 3 < line.size() + 1 && produced < n; i += 4) {
            auto v = [&](int k) { return i + k < line.size() ? (line[i + k] - 32) & 63 : 0; };
            const char bytes[3] = {char(v(0) << 2 | v(1) >> 4), char(v(1) << 4 | v(2) >> 2),
                                   char(v(2) << 6 | v(3))};
            for (int k = 0; k < 3 && produced < n; ++k, ++produced)
                out += bytes[k];
        }
    }
    return out;
}

// yEnc one byte at a time, no checks.
QByteArray ReferenceYEnc(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    bool in = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("=ybegin ") || line.startsWith("=ypart ")) {
            in = true;
            continue;
        }
        if (line.startsWith("=yend")) {
            in = false;
            continue;
        }
        if (!in)
            continue;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '=' && i + 1 < line.size())
                out += char(line[++i] - 106);
            else
                out += char(line[i] - 42);
        }
    }
    return out;
}

QByteArray YEncParts(const QByteArray& data, int parts) {
    QByteArray out;
    const qint64 step = (data.size() + parts - 1) / parts;
    for (int p = parts; p >= 1; --p)
        out += mMail::YEncEncode(data, QStringLiteral("big.part01.rar"), p, parts,
                                 (p - 1) * step + 1, qMin<qint64>(p * step, data.size()));
    return out;
}

QByteArray ReferenceBase64(const QByteArray& text) {
    return QByteArray::fromBase64(text);
}

QByteArray ReferenceQp(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size()) {
            out += QByteArray::fromHex(text.mid(i + 1, 2)).left(1);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each round makes a new output, as a run does: what the round before left (a buffer, a file
// of the name) is dropped by prepare, before the clock starts.
double BestSeconds(const std::function<qint64()>& run, qint64* bytes,
                   const std::function<void()>& prepare = {}, int rounds = kRounds) {
    double best = -1;
    for (int round = 0; round < rounds; ++round) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        *bytes = run();
        const double s = timer.nsecsElapsed() / 1e9;
        if (best < 0 || s < best)
            best = s;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QByteArray data(kSize, Qt::Uninitialized);
    QRandomGenerator random(20261226);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), kSize / 4);
    QTemporaryDir dir;

    // Text as quoted-printable mostly carries it: words, line breaks, a few accents.
    QByteArray text;
    text.reserve(kSize);
    static const char* const kWords[] = {"offline ",  "reading ", "caf\xe9 ", "news ",
                                         "na\xefve ", "archive ", "the ",     "of ",
                                         "and\r\n",   "picture ", "= ",       "se\xf1or "};
    for (quint32 i = 0; text.size() < kSize; ++i)
        text += kWords[random.bounded(12)];
    text.truncate(kSize);

    struct Case {
        const char* name;
        const QByteArray* plain;
        QByteArray encoded;
        std::function<QByteArray(const QByteArray&)> ours;
        std::function<QByteArray(const QByteArray&)> reference;
    };
    const Case cases[] = {
        {"x-uuencode", &data, UUEncoded(data),
         [](const QByteArray& t) {
             mMail::ErrorCode e;
             return mMail::UUDecode(t, &e);
         },
         ReferenceUU},
        {"base64", &data, Base64Encoded(data),
         [](const QByteArray& t) {
             mMail::ErrorCode e;
             return mMail::Base64Decode(t, &e);
         },
         ReferenceBase64},
        {"quoted-printable", &data, QpEncoded(data), mMail::QuotedPrintableDecode, ReferenceQp},
        {"quoted-printable", &text, QpEncoded(text), mMail::QuotedPrintableDecode, ReferenceQp},
        {"x-yenc", &data, mMail::YEncEncode(data, QStringLiteral("big.bin")),
         [](const QByteArray& t) {
             mMail::ErrorCode e;
             return mMail::YEncDecode(t, &e);
         },
         ReferenceYEnc},
        // The same bytes as 50 parts posted in reverse order: the reference cannot place them.
        {"x-yenc", &data, YEncParts(data, 50),
         [](const QByteArray& t) {
             mMail::ErrorCode e;
             return mMail::YEncDecode(t, &e);
         },
         nullptr},
    };
    std::printf("Decoder, %.0f MB of random bytes, MB/s of output, best of %d rounds\n",
                kSize / 1e6, kRounds);
    std::printf("  %-25s %10s %10s %7s %15s %15s\n", "encoding", "mMail", "reference", "ratio",
                "Decode() disk", "Decode() shm");
    int failures = 0;
    for (const Case& c : cases) {
        qint64 refBytes = 0;
        const double reference = !c.reference
                                     ? 0
                                     : BestSeconds(
                                           [&] {
                                               const QByteArray out = c.reference(c.encoded);
                                               if (out != *c.plain)
                                                   ++failures;
                                               return out.size();
                                           },
                                           &refBytes);
        // The buffer decode, and Decode() from file to file in a folder on the disk (whose
        // writeback may count) and in /dev/shm, where only the decoder's own file path does.
        // Their rounds take turns, so that the machine's load weighs on the three alike.
        QTemporaryDir shm(QStringLiteral("/dev/shm/bench_decoder-XXXXXX"));
        struct Path {
            QString folder;
            std::unique_ptr<mMail> decoder;
            double best = -1;
        };
        Path paths[2] = {{dir.path(), nullptr}, {shm.isValid() ? shm.path() : QString(), nullptr}};
        for (Path& path : paths) {
            QFile f(path.folder + QStringLiteral("/in.txt"));
            if (path.folder.isEmpty() || !f.open(QIODevice::WriteOnly) ||
                f.write(c.encoded) != c.encoded.size())
                continue;
            f.close();
            path.decoder = std::make_unique<mMail>();
            path.decoder->setInputFile(f.fileName());
            path.decoder->setOutputFile(path.folder + QStringLiteral("/out.bin"));
            path.decoder->setEncoding(QString::fromLatin1(c.name));
            path.decoder->setOptions(34);
        }
        double ours = -1;
        QByteArray check;
        for (int round = 0; round < kRounds; ++round) {
            qint64 bytes = 0;
            const double s = BestSeconds(
                [&] {
                    check = c.ours(c.encoded);
                    return check.size();
                },
                &bytes, [&] { check = QByteArray(); }, 1);
            if (check != *c.plain)
                ++failures;
            if (ours < 0 || s < ours)
                ours = s;
            for (Path& path : paths) {
                if (!path.decoder)
                    continue;
                mMail& decoder = *path.decoder;
                const double f = BestSeconds(
                    [&] {
                        decoder.Decode();
                        return QFile(decoder.OutputFile()).size();
                    },
                    &bytes, [&] { QFile::remove(decoder.OutputFile()); }, 1);
                if (bytes != c.plain->size())
                    ++failures;
                if (path.best < 0 || f < path.best)
                    path.best = f;
            }
        }
        const qint64 ourBytes = c.plain->size();
        const auto rate = [&](const Path& path) {
            return path.best > 0 ? ourBytes / 1e6 / path.best : -1.0;
        };
        const double disk = rate(paths[0]);
        const double tmpfs = rate(paths[1]);
        const double memory = ourBytes / 1e6 / ours;
        const char* what = c.plain == &text ? " (text)" : &c == &cases[5] ? " (50 parts)" : "";
        const QByteArray label = QByteArray(c.name) + what;
        const QByteArray refText =
            c.reference ? QByteArray::number(refBytes / 1e6 / reference, 'f', 0) : "-";
        const QByteArray ratio = c.reference ? QByteArray::number(reference / ours, 'f', 2) : "-";
        std::printf("  %-25s %10.0f %10s %7s %8.0f %4.0f %% %8.0f %4.0f %%\n", label.constData(),
                    memory, refText.constData(), ratio.constData(), disk, 100.0 * disk / memory,
                    tmpfs, 100.0 * tmpfs / memory);
    }
    if (failures)
        std::printf("  %d decodes did not give the bytes back\n", failures);
    return failures ? 1 : 0;
}
