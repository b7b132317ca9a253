// Part markers of multi-part subjects: a subject built around a marker
// ("text (n/m) more", "[n/m] text") reads back the marker's numbers and the
// text around it; text without brackets put in front of any subject changes
// none of its numbers; the base subject of any subject is a piece of its
// start or its end. And the scan is linear in the subject's length: the
// input repeated to 64 K characters takes no more time per character than
// repeated to 8 K (within a wide margin), as a real server's 900 K subject
// must not freeze the window. The input's first three bytes give the marker's
// numbers and its form, the rest is the text.
#include <QElapsedTimer>

#include <limits>

#include "FuzzSupport.h"
#include "UseNetParts.h"

using namespace UseNetModule;

namespace {

bool fits16(qint64 v) {
    return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
}

// Text that cannot start or end a marker.
QString withoutMarkerCharacters(QString text) {
    for (const QChar c : {QLatin1Char('('), QLatin1Char(')'), QLatin1Char('['), QLatin1Char(']'),
                          QLatin1Char('/')}) {
        text.remove(c);
    }
    return text;
}

// A marker number as posters write it: plain, zero-padded, with blanks, or
// beyond 16 bits.
qint64 markerValue(uint8_t byte, QString& written) {
    static const qint64 kLarge[4] = {32767, 32768, 65537, 9999999999LL};
    qint64 value = byte & 0x3F;
    if ((byte & 0xC0) == 0xC0) {
        value = kLarge[byte & 3];
    }
    written = QString::number(value);
    if (byte & 0x40 && !(byte & 0x80)) {
        written = written.rightJustified(3, QLatin1Char('0'));
    } else if (byte & 0x80 && !(byte & 0x40)) {
        written = QLatin1Char(' ') + written + QLatin1Char(' ');
    }
    return value;
}

struct Reading {
    bool multi;
    QString base;
    qint16 number;
    qint16 count;
    bool operator==(const Reading&) const = default;
};

Reading read(const QString& subject) {
    return {IsMultiPartSubject(subject), GetBaseSubject(subject), GetPartNumber(subject),
            GetPartCount(subject)};
}

QString describe(const QString& subject, const Reading& r) {
    return QStringLiteral("subject \"%1\": multi %2, base \"%3\", %4 of %5")
        .arg(subject.left(500))
        .arg(r.multi)
        .arg(r.base.left(500))
        .arg(r.number)
        .arg(r.count);
}

// The best of three timings of the four routines on the subject, in ns.
qint64 scanTime(const QString& subject) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const Reading r = read(subject);
        Q_UNUSED(r);
        best = qMin(best, timer.nsecsElapsed());
    }
    return best;
}

QString repeatedTo(const QString& text, qsizetype length) {
    return text.repeated((length + text.size() - 1) / text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    QString nWritten, mWritten;
    const qint64 n = markerValue(data[0], nWritten);
    const qint64 m = markerValue(data[1], mWritten);
    const bool square = data[2] & 1;
    const bool atStart = data[2] & 2;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3),
                                           qsizetype(size - 3));
    const QString plain = withoutMarkerCharacters(text);
    const QString marker = (square ? QStringLiteral("[%1/%2]") : QStringLiteral("(%1/%2)"))
                               .arg(nWritten, mWritten);

    // A built subject gives its marker back.
    const QString subject = atStart ? marker + QLatin1Char(' ') + plain
                                    : QStringLiteral("x") + plain + QLatin1Char(' ') + marker +
                                          QStringLiteral(" ") + plain;
    const Reading built = read(subject);
    const bool numbersFit = fits16(n) && fits16(m);
    FUZZ_CHECK(built.multi == (numbersFit && !(n == 1 && m == 1)), describe(subject, built));
    FUZZ_CHECK(built.number == (fits16(n) ? n : 0), describe(subject, built));
    FUZZ_CHECK(built.count == (fits16(m) ? m : 0), describe(subject, built));
    const QString base = atStart ? plain : QStringLiteral("x") + plain + QLatin1Char(' ');
    FUZZ_CHECK(built.base == base, describe(subject, built));

    // Any subject: the base is a piece of its start or its end, and text without
    // brackets in front of it changes none of the numbers.
    const Reading any = read(text);
    FUZZ_CHECK(any.base.isEmpty() || text.startsWith(any.base) || text.endsWith(any.base),
               describe(text, any));
    const Reading prefixed = read(QStringLiteral("Re: ") + plain + text);
    FUZZ_CHECK(prefixed.multi == any.multi && prefixed.number == any.number &&
                   prefixed.count == any.count,
               describe(text, any) + QLatin1Char('\n') + describe(plain + text, prefixed));

    if (!text.isEmpty()) {
        const QString small = repeatedTo(text, 8192);
        const QString large = repeatedTo(text, 65536);
        qint64 smallTime = qMax<qint64>(scanTime(small), 1);
        qint64 largeTime = scanTime(large);
        const auto ratio = [&] {
            return (double(largeTime) / double(large.size())) /
                   (double(smallTime) / double(small.size()));
        };
        // A scan the machine's load held up is no verdict: a suspicious pair is timed again,
        // the fastest of a few tries each.
        for (int again = 0; again < 4 && largeTime >= 20'000'000 && ratio() >= 4.0; ++again) {
            smallTime = qMax<qint64>(qMin(smallTime, scanTime(small)), 1);
            largeTime = qMin(largeTime, scanTime(large));
        }
        const double perCharacterRatio = ratio();
        // Below 20 ms for 64 K characters there is nothing to judge.
        FUZZ_CHECK(largeTime < 20'000'000 || perCharacterRatio < 4.0,
                   QStringLiteral("%1 ns for %2 characters, %3 ns for %4: %5 times the time per "
                                  "character; repeated: \"%6\"")
                       .arg(smallTime)
                       .arg(small.size())
                       .arg(largeTime)
                       .arg(large.size())
                       .arg(perCharacterRatio)
                       .arg(text.left(200)));
    }
    return 0;
}
