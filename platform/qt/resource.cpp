// Registry of the program's embedded images by type and number.
#include "resource.h"

#include "lasterror.h"

#include <QByteArray>

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Entry {
    // Not a copy: the bytes must stay valid and unchanged until the first decode.
    const BYTE *data = nullptr;
    ULONG size = 0;
    // Set once decoding was tried, whether or not it worked.
    bool decoded = false;
    QImage image;
    USHORT bitCount = 0;
};

struct Registry {
    std::mutex lock;
    std::map<std::pair<ULONG, ULONG>, Entry> entries;
};

Registry &registry()
{
    static Registry r;
    return r;
}

}  // namespace

// Stores the pointer without looking at the bytes, so a broken image is first noticed in
// resourceImage.
BOOL WinRegisterResource(ULONG ulType, ULONG idResource, const BYTE *pbData, ULONG cbData)
{
    if ((ulType != RT_BITMAP && ulType != RT_POINTER) || !pbData || cbData == 0) {
        qxp::setLastError(PMERR_INV_PARAMETER);
        return FALSE;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Entry &e = r.entries[{ulType, idResource}];
    // Registering the same type and number again drops the decoded image, and the next query
    // decodes the new bytes. Images already handed out keep their old pixels.
    e = Entry{};
    e.data = pbData;
    e.size = cbData;
    return TRUE;
}

namespace qxp {

QImage resourceImage(ULONG ulType, ULONG idResource, USHORT *pBitCount)
{
    Registry &r = registry();
    // Held through the decoding, so two threads can't decode one entry at the same time.
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find({ulType, idResource});
    if (it == r.entries.end()) {
        setLastError(PMERR_RESOURCE_NOT_FOUND);
        return QImage();
    }
    Entry &e = it->second;
    if (!e.decoded) {
        // Set before the attempt, so a failed decode is not repeated; later calls just report the
        // error again.
        e.decoded = true;
        // fromRawData: the bytes are the program's static data.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(e.data), static_cast<qsizetype>(e.size));
        QImage img = QImage::fromData(bytes);
        // Must come before the conversions below, which make the image 32 bits deep. An indexed
        // image with 16 colours counts as 4 bits, one with 17 as 8.
        if (img.depth() == 1)
            e.bitCount = 1;
        else if (img.format() == QImage::Format_Indexed8)
            e.bitCount = img.colorCount() <= 16 ? 4 : 8;
        else
            e.bitCount = img.hasAlphaChannel() ? 32 : 24;
        if (!img.isNull() && ulType == RT_POINTER) {
            img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else if (!img.isNull()) {
            // Bitmaps have no transparency: what is see-through comes out
            // as if laid on black.
            img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Premultiplied colours are already what they would be on black, so setting alpha to
            // full is enough: half-transparent white, 0x80808080, becomes 0xFF808080.
            for (int y = 0; y < img.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    line[x] |= 0xFF000000u;
            }
            img.reinterpretAsFormat(QImage::Format_RGB32);
        }
        e.image = img;
    }
    if (e.image.isNull())
        setLastError(PMERR_INV_RESOURCE_DATA);
    // Left untouched when nothing is registered, because that case returned earlier.
    if (pBitCount)
        *pBitCount = e.bitCount;
    return e.image;
}

}  // namespace qxp
