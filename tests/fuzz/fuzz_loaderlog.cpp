// libFuzzer target: the loader's output as the window keeps and shows it. The first two
// bytes choose the log's bound and how the rest is cut into reads; the rest is what the
// loader wrote, in whatever encoding.
#include "capture/loader/loaderlog.h"
#include "tests/fuzz/require.h"

#include <QStringDecoder>

namespace {

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    return !utf8.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype limit = 1 + (data[0] | (data[1] & 0x0F) << 8); // 1 to 4096 bytes
    const unsigned cuts = data[1] >> 4;
    const QByteArray all(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const bool utf8 = isUtf8(all);

    LoaderLog log(limit);
    QString shownBefore;
    qsizetype at = 0;
    for (unsigned read = 0; at < all.size(); ++read) {
        // Reads of 1 to 16 bytes, or everything left: every byte can end a read.
        const qsizetype length = cuts == 0 ? all.size() - at : 1 + qsizetype((read * 7 + cuts) % 16);
        log.append(QByteArrayView(all).sliced(at, std::min(length, all.size() - at)));
        at += std::min(length, all.size() - at);
        require(log.bytes().size() <= limit);
        // Nothing dropped yet: what is shown only grows, with nothing false on the way.
        // Each look decodes the whole log: every read at first, then now and then.
        if (read < 64 || read % (at <= limit ? 8 : 64) == 0) {
            const QString shown = log.textSoFar();
            if (utf8 && at <= limit) {
                require(shown.startsWith(shownBefore));
                require(QString::fromUtf8(all.left(at)).startsWith(shown));
            }
            shownBefore = shown;
        }
    }
    require(log.total() == all.size());
    require(log.bytes() == all.right(std::min<qsizetype>(limit, all.size())));
    const QString text = log.text();
    if (utf8) {
        const QString whole = QString::fromUtf8(all);
        require(whole.endsWith(text));
        require(text.toUtf8().size() >= std::min<qsizetype>(limit, all.size()) - 3);
        if (all.size() <= limit)
            require(text == whole && log.textSoFar() == whole);
    }
    require(LoaderLog::decode(all).size() <= all.size());
    return 0;
}
