/*
 * Encodes the bytes with libzint into a vector symbol and paints each of its rectangles as a solid
 * black box, scaled into the target rect. Empty data counts as success and draws nothing. A failed
 * encoding returns false and, when a string is given, fills it with libzint's error text.
 */
#include "reportengine/barcode.h"

#include <zint.h>

#include <QPainter>
#include <algorithm>
#include <memory>

namespace quorvin::report {

bool PaintBarcode(QPainter& painter, const QRectF& rect, Symbology symbology,
                  const QByteArray& data, QString* error) {
    if (data.isEmpty()) return true;
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                    &ZBarcode_Delete);
    if (!symbol) return false;
    symbol->symbology = symbology == Symbology::Qr ? BARCODE_QRCODE : BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    if (symbology == Symbology::Qr) symbol->option_1 = 2;  // error correction level M
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()),
        0);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        if (error) *error = QString::fromLatin1(symbol->errtxt);
        return false;
    }
    const zint_vector& v = *symbol->vector;
    // An empty vector ends here without setting the error text.
    if (v.width <= 0 || v.height <= 0) return false;
    double sx = rect.width() / v.width;
    double sy = rect.height() / v.height;
    // QR codes take the smaller scale on both axes so modules stay square, while Code 128
    // stretches to fill the rect. For example, a 20×20 symbol in a 60×40 rect gives sx=3 and sy=2,
    // so the QR code is drawn at 40×40.
    if (symbology == Symbology::Qr) sx = sy = std::min(sx, sy);
    painter.save();
    // With antialiasing off, bar edges snap to whole pixels, so touching modules leave no faint
    // seams between them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
        painter.drawRect(
            QRectF(rect.x() + r->x * sx, rect.y() + r->y * sy, r->width * sx, r->height * sy));
    }
    painter.restore();
    return true;
}

}  // namespace quorvin::report
