// The encodings of today's news posts: any text given to the yEnc decoder either fails a
// check or gives a file that encodes and decodes back to itself; any bytes, encoded as one
// yEnc post and as parts in reverse order, decode back to themselves; header words decode
// without a control character of their own and leave a text without words as it is.
#include "EncodedWords.h"
#include "FuzzSupport.h"
#include "mMail.h"

namespace {

void checkDecode(const QByteArray& text) {
    mMail::ErrorCode error = mMail::NoError;
    const QByteArray file = mMail::YEncDecode(text, &error);
    if (error != mMail::NoError) {
        FUZZ_CHECK(file.isEmpty(), QString::number(error));
        return;
    }
    mMail::ErrorCode again = mMail::NoError;
    FUZZ_CHECK(mMail::YEncDecode(mMail::YEncEncode(file, QStringLiteral("f")), &again) == file &&
                   again == mMail::NoError,
               QString::number(again));
}

void checkRoundTrip(const QByteArray& data) {
    const int lineLength = data.isEmpty() ? 128 : 2 + static_cast<unsigned char>(data[0]);
    mMail::ErrorCode error = mMail::NoError;
    const QByteArray single =
        mMail::YEncEncode(data, QStringLiteral("a b.bin"), 0, 0, 0, 0, lineLength);
    FUZZ_CHECK(mMail::YEncDecode(single, &error) == data && error == mMail::NoError,
               QString::number(error));
    if (data.size() < 3)
        return;
    const qint64 step = (data.size() + 2) / 3;
    QByteArray parts;
    for (int p = 3; p >= 1; --p)
        parts += mMail::YEncEncode(data, QStringLiteral("a.rar"), p, 3, (p - 1) * step + 1,
                                   qMin<qint64>(p * step, data.size()), lineLength);
    FUZZ_CHECK(mMail::YEncDecode(parts, &error) == data && error == mMail::NoError,
               QString::number(error));
}

void checkWords(const QString& text) {
    const QString shown = UseNetModule::DecodeHeaderWords(text);
    if (!text.contains(QLatin1String("=?"))) {
        FUZZ_CHECK(shown == text, shown);
        return;
    }
    // A control character shown was in the text as written.
    for (const QChar c : shown) {
        if (c.unicode() < 0x20)
            FUZZ_CHECK(text.contains(c), shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(false);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkDecode(bytes);
    checkRoundTrip(bytes);
    checkWords(FuzzSupport::Latin1(data, size));
    checkWords(QString::fromUtf8(bytes));
    return 0;
}
