#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorvin::report {

enum class Symbology { Qr, Code128 };

// Draws the code into `rect` (QR codes square, at the rect's top-left). The bytes go to libzint
// unchanged, so UTF-8 text stays UTF-8 in the symbol. False with libzint's reason on failure.
bool PaintBarcode(QPainter& painter, const QRectF& rect, Symbology symbology,
                  const QByteArray& data, QString* error = nullptr);

}  // namespace quorvin::report
