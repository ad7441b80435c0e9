#include "reportengine/element_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTextDocument>

#include "common/rich_text.h"
#include "reportengine/barcode.h"

namespace quorvin::report {

namespace {

constexpr int kTextFlags = Qt::TextWordWrap;

QImage MeasureImage() {
    QImage image(8, 8, QImage::Format_RGB32);
    const int dpm = qRound(kDotsPerInch / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

QString ContentText(const Element& e, const EvalContext& ctx) { return e.content.Evaluate(ctx); }

void SetUpRichDocument(QTextDocument& doc, const ReportTemplate& tmpl, const Element& e,
                       const QString& text) {
    doc.documentLayout()->setPaintDevice(MeasureDevice());
    doc.setDocumentMargin(0);
    doc.setDefaultFont(MakeFont(tmpl, e));
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(e.align);
    doc.setDefaultTextOption(option);
    // RTF from the Windows version shows as its text; our own editors store HTML.
    if (LooksLikeRtf(text))
        doc.setPlainText(RtfToPlainText(text));
    else if (LooksLikeHtml(text) || Qt::mightBeRichText(text))
        doc.setHtml(text);
    else
        doc.setPlainText(text);
    doc.setTextWidth(MmToDots(e.w));
}

QImage LoadImageCached(const QString& path) {
    static QMutex mutex;
    static QHash<QString, std::pair<QDateTime, QImage>> cache;
    const QFileInfo info(path);
    if (!info.exists()) return {};
    QMutexLocker lock(&mutex);
    auto it = cache.find(path);
    if (it != cache.end() && it->first == info.lastModified()) return it->second;
    QImage image(path);
    cache.insert(path, {info.lastModified(), image});
    return image;
}

}  // namespace

QPaintDevice* MeasureDevice() {
    static QImage image = MeasureImage();
    return &image;
}

QFont MakeFont(const ReportTemplate& tmpl, const Element& e) {
    const FontStyle style = tmpl.fonts.value(e.font, FontStyle{});
    QFont font(style.family);
    const double size = e.size.value_or(style.size);
    font.setPixelSize(std::max(1, qRound(size * kDotsPerInch / 72.0)));
    font.setBold(e.bold.value_or(style.bold));
    font.setItalic(e.italic.value_or(style.italic));
    font.setUnderline(e.underline.value_or(false));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool Visible(const Element& e, const EvalContext& ctx) {
    return e.condition.IsEmpty() || e.condition.Evaluate(ctx).ToBool();
}

double ElementHeight(const ReportTemplate& tmpl, const Element& e, const EvalContext& ctx) {
    if (e.h > 0) return e.h;
    switch (e.kind) {
        case Element::Kind::Text: {
            const QString text = ContentText(e, ctx);
            if (text.isEmpty()) return 0;
            const QFontMetricsF fm(MakeFont(tmpl, e), MeasureDevice());
            const QRectF r =
                fm.boundingRect(QRectF(0, 0, MmToDots(e.w), 1e7), kTextFlags | int(e.align), text);
            return DotsToMm(r.height());
        }
        case Element::Kind::Rich: {
            const QString text = ContentText(e, ctx);
            if (text.trimmed().isEmpty()) return 0;
            QTextDocument doc;
            SetUpRichDocument(doc, tmpl, e, text);
            return DotsToMm(doc.size().height());
        }
        case Element::Kind::Line:
            return std::max(e.y2 - e.y, 0.0);
        default:
            return e.h;
    }
}

std::vector<ElementPlace> PlaceElements(const ReportTemplate& tmpl,
                                        const std::vector<Element>& elements,
                                        const EvalContext& ctx) {
    std::vector<ElementPlace> out(elements.size());
    double bottom = 0;  // lowest edge of the visible elements so far
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        ElementPlace& p = out[i];
        p.visible = Visible(e, ctx);
        if (!p.visible) continue;
        p.height = ElementHeight(tmpl, e, ctx);
        p.top = e.stack ? bottom + e.y : e.y;
        bottom = std::max(bottom, p.top + p.height);
    }
    return out;
}

void PaintElement(QPainter& painter, const ReportTemplate& tmpl, const Element& e,
                  const EvalContext& ctx, QPointF originMm) {
    const double x = MmToDots(originMm.x() + e.x);
    const double y = MmToDots(originMm.y() + e.y);
    switch (e.kind) {
        case Element::Kind::Text: {
            const QString text = ContentText(e, ctx);
            if (text.isEmpty()) return;
            painter.setFont(MakeFont(tmpl, e));
            painter.setPen(e.color);
            const double h = e.h > 0 ? MmToDots(e.h) : 1e7;
            painter.drawText(QRectF(x, y, MmToDots(e.w), h), kTextFlags | int(e.align), text);
            return;
        }
        case Element::Kind::Rich: {
            const QString text = ContentText(e, ctx);
            if (text.trimmed().isEmpty()) return;
            QTextDocument doc;
            SetUpRichDocument(doc, tmpl, e, text);
            painter.save();
            painter.translate(x, y);
            QAbstractTextDocumentLayout::PaintContext pc;
            pc.palette.setColor(QPalette::Text, e.color);
            doc.documentLayout()->draw(&painter, pc);
            painter.restore();
            return;
        }
        case Element::Kind::Image: {
            const QString path = ContentText(e, ctx).trimmed();
            if (path.isEmpty()) return;
            const QImage image = LoadImageCached(path);
            if (image.isNull()) return;
            QRectF target(x, y, MmToDots(e.w), MmToDots(e.h));
            if (e.fit) {
                QSizeF size = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
                double left = target.x();
                if (e.align & Qt::AlignRight)
                    left = target.right() - size.width();
                else if (e.align & Qt::AlignHCenter)
                    left = target.center().x() - size.width() / 2;
                target = QRectF(QPointF(left, target.y()), size);
            }
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
            painter.restore();
            return;
        }
        case Element::Kind::Barcode: {
            const QString data = ContentText(e, ctx);
            if (data.isEmpty()) return;
            PaintBarcode(
                painter, QRectF(x, y, MmToDots(e.w), MmToDots(e.h)),
                e.symbology == QLatin1String("code128") ? Symbology::Code128 : Symbology::Qr,
                data.toUtf8());
            return;
        }
        case Element::Kind::Line: {
            painter.save();
            QPen pen(e.color);
            pen.setWidthF(MmToDots(e.penWidth));
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, y),
                             QPointF(MmToDots(originMm.x() + e.x2), MmToDots(originMm.y() + e.y2)));
            painter.restore();
            return;
        }
        case Element::Kind::Box: {
            painter.save();
            if (e.penWidth > 0) {
                QPen pen(e.color);
                pen.setWidthF(MmToDots(e.penWidth));
                painter.setPen(pen);
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(x, y, MmToDots(e.w), MmToDots(e.h)));
            painter.restore();
            return;
        }
    }
}

}  // namespace quorvin::report
