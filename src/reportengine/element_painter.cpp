/*
 * Measures, places, finds cut points for, and paints the elements of a report template. Template
 * lengths are in millimetres. They are converted to dots, and text is measured on one shared image
 * whose resolution is set to kDotsPerInch. Plain text is laid out by LayOutLines, and FittedText
 * shrinks it to a fixed height. Heights, break points and painting all use those same lines, so
 * they agree on where each line falls. PlaceElements fixes each element's top and height,
 * BreakPoints lists where a cut may fall, and PaintElement draws one element, or with a window
 * only the lines that begin inside it.
 */
#include "reportengine/element_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "common/rich_text.h"
#include "reportengine/barcode.h"

namespace quorvin::report {

namespace {

// Lines closer than this to a cut belong to the part below it (dots: 1/1200 inch).
constexpr double kCutTolerance = 2;
// A text of fixed height that does not fit is set smaller, down to this share of its size.
constexpr double kSmallestShare = 0.5;

// The 8×8 image is used only for its resolution. Giving it kDotsPerInch, converted to dots per
// meter with 0.0254 m per inch, makes fonts and layouts measure in dots independent of any screen.
QImage MeasureImage() {
    QImage image(8, 8, QImage::Format_RGB32);
    const int dpm = qRound(kDotsPerInch / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

QString ContentText(const Element& e, const EvalContext& ctx) { return e.content.Evaluate(ctx); }

// Plain text laid out line by line; measuring, cutting and painting use the same lines.
struct TextLines {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    double height = 0;  // dots
};

TextLines LayOutLines(const QString& text, const QFont& font, double width, Qt::Alignment align) {
    TextLines out;
    QTextOption option(align);
    // A word wider than the column (an IBAN, a link) breaks rather than running past it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    // Removing '\r' keeps CRLF text from producing stray glyphs. Each '\n' piece becomes its own
    // layout, and y runs on across paragraphs, so every line position is relative to the element's
    // top.
    for (const QString& paragraph : QString(text).remove(QLatin1Char('\r')).split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, MeasureDevice());
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Including leading makes each line's height the full line spacing, so the summed
            // heights match the painted spacing.
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        // An empty paragraph has no lines but still takes one line spacing, so blank lines keep
        // their space.
        if (layout->lineCount() == 0) y += QFontMetricsF(font, MeasureDevice()).lineSpacing();
        out.paragraphs.push_back(std::move(layout));
    }
    out.height = y;
    return out;
}

// The text of a text element in its lines; a fixed height that the lines exceed makes the font
// smaller (a recipient with a long name keeps its country line).
TextLines FittedText(const ReportTemplate& tmpl, const Element& e, const QString& text) {
    QFont font = MakeFont(tmpl, e);
    const double width = MmToDots(e.w);
    TextLines lines = LayOutLines(text, font, width, e.align);
    if (e.h <= 0) return lines;
    const double limit = MmToDots(e.h) + kCutTolerance;
    const int full = font.pixelSize();
    // Tries 95%, 90% and so on down to 50% of the original pixel size; for example, a 40-pixel
    // font tries 38, 36, 34 and on to 20. The 1e-9 keeps the 50% step despite rounding drift from
    // repeatedly subtracting 0.05. Text still too tall at 50% is returned as is, and PaintElement
    // drops the lines below the field.
    for (double share = 0.95; lines.height > limit && share >= kSmallestShare - 1e-9;
         share -= 0.05) {
        font.setPixelSize(std::max(1, qRound(full * share)));
        lines = LayOutLines(text, font, width, e.align);
    }
    return lines;
}

void SetUpRichDocument(QTextDocument& doc, const ReportTemplate& tmpl, const Element& e,
                       const QString& text) {
    // Rich text is measured on the same device as plain text, so its heights are in the same dots.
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
    // Setting the width fixes the wrapping before any size or line query is made.
    doc.setTextWidth(MmToDots(e.w));
}

// Images are cached by path and reused while the file's modification time is unchanged. A file
// that does not exist returns a null image without touching the cache. An unreadable file is
// cached as a null image. The mutex serializes access to the function-local static cache.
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

// The function-local static is created once, and every measurement shares it.
QPaintDevice* MeasureDevice() {
    static QImage image = MeasureImage();
    return &image;
}

QFont MakeFont(const ReportTemplate& tmpl, const Element& e) {
    // A font name missing from the template falls back to a default FontStyle, and each unset
    // element override takes the style's value.
    const FontStyle style = tmpl.fonts.value(e.font, FontStyle{});
    QFont font(style.family);
    const double size = e.size.value_or(style.size);
    // Converts points to pixels at kDotsPerInch. With 1200 dots per inch, 10 pt gives
    // qRound(166.7) = 167 pixels. The minimum of 1 keeps zero or negative sizes usable.
    font.setPixelSize(std::max(1, qRound(size * kDotsPerInch / 72.0)));
    font.setBold(e.bold.value_or(style.bold));
    font.setItalic(e.italic.value_or(style.italic));
    font.setUnderline(e.underline.value_or(false));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool Visible(const Element& e, const EvalContext& ctx) {
    // An element without a condition is always visible.
    return e.condition.IsEmpty() || e.condition.Evaluate(ctx).ToBool();
}

double ElementHeight(const ReportTemplate& tmpl, const Element& e, const EvalContext& ctx) {
    // A fixed height wins over any measurement. Empty text, or rich text holding only whitespace,
    // measures 0 and takes no space. A line's height is its downward span, and never negative.
    if (e.h > 0) return e.h;
    switch (e.kind) {
        case Element::Kind::Text: {
            const QString text = ContentText(e, ctx);
            if (text.isEmpty()) return 0;
            return DotsToMm(FittedText(tmpl, e, text).height);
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
    double bottom = 0;   // lowest edge of the visible elements so far
    double lastTop = 0;  // top of the element before, visible or not
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        ElementPlace& p = out[i];
        p.visible = AtLine(e.line, [&] { return Visible(e, ctx); });
        // A "beside" element sits relative to the previous element's top, even when that element
        // is hidden. A "stack" element sits below the lowest visible bottom so far; for example, a
        // visible element ending at 40 and y=2 give a top of 42. Any other element uses y as
        // given.
        const double top = e.beside ? lastTop + e.y : e.stack ? bottom + e.y : e.y;
        lastTop = top;
        // A hidden element keeps the default place and does not push bottom down, but its top
        // still serves the next beside element.
        if (!p.visible) continue;
        p.height = AtLine(e.line, [&] { return ElementHeight(tmpl, e, ctx); });
        p.top = top;
        bottom = std::max(bottom, p.top + p.height);
    }
    return out;
}

// Returns the bottoms of the element's lines in mm from its top, as candidate cut positions. Other
// kinds of element return none.
std::vector<double> BreakPoints(const ReportTemplate& tmpl, const Element& e,
                                const EvalContext& ctx) {
    std::vector<double> out;
    if (e.kind == Element::Kind::Text) {
        const QString text = ContentText(e, ctx);
        if (text.isEmpty()) return out;
        const TextLines lines = FittedText(tmpl, e, text);
        for (const auto& paragraph : lines.paragraphs)
            for (int i = 0; i < paragraph->lineCount(); ++i) {
                const QTextLine line = paragraph->lineAt(i);
                out.push_back(DotsToMm(line.y() + line.height()));
            }
    } else if (e.kind == Element::Kind::Rich) {
        const QString text = ContentText(e, ctx);
        if (text.trimmed().isEmpty()) return out;
        QTextDocument doc;
        SetUpRichDocument(doc, tmpl, e, text);
        // Asking for the size forces the layout, so every block has its lines before they are
        // read.
        doc.documentLayout()->documentSize();  // lays the document out
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            if (!layout) continue;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                out.push_back(DotsToMm(layout->position().y() + line.y() + line.height()));
            }
        }
    }
    std::sort(out.begin(), out.end());
    // A cut at the final bottom would leave nothing below it, so that bottom is not offered.
    if (!out.empty()) out.pop_back();  // the last line ends where the element ends
    return out;
}

void PaintElement(QPainter& painter, const ReportTemplate& tmpl, const Element& e,
                  const EvalContext& ctx, QPointF originMm, Window window) {
    // Element positions and the window are converted from mm to dots, because the window must be
    // compared with line positions measured in dots.
    const double x = MmToDots(originMm.x() + e.x);
    const double y = MmToDots(originMm.y() + e.y);
    const double from = MmToDots(window.from), to = MmToDots(window.to);
    switch (e.kind) {
        case Element::Kind::Text: {
            const QString text = ContentText(e, ctx);
            if (text.isEmpty()) return;
            const TextLines lines = FittedText(tmpl, e, text);
            // Without a fixed height the field is effectively unbounded, so no line is dropped for
            // overflow.
            const double field = e.h > 0 ? MmToDots(e.h) + kCutTolerance : 1e12;
            painter.setPen(e.color);
            for (const auto& paragraph : lines.paragraphs)
                for (int i = 0; i < paragraph->lineCount(); ++i) {
                    const QTextLine line = paragraph->lineAt(i);
                    // Each line is painted once, in the part where it begins, and never below a
                    // fixed field.
                    if (line.y() + line.height() > field) continue;
                    // A line belongs to the window when its top lies in [from − tolerance, to −
                    // tolerance). For example, with to = 1000 a line at 999 is skipped here and
                    // drawn in the next part, whose from is 1000.
                    if (line.y() < from - kCutTolerance || line.y() >= to - kCutTolerance) continue;
                    line.draw(&painter, QPointF(x, y));
                }
            return;
        }
        case Element::Kind::Rich: {
            const QString text = ContentText(e, ctx);
            if (text.trimmed().isEmpty()) return;
            QTextDocument doc;
            SetUpRichDocument(doc, tmpl, e, text);
            painter.save();
            painter.translate(x, y);
            // A window whose ends both lie beyond ±1e8 mm counts as uncut, so the document is
            // drawn whole by its own layout.
            if (window.from > -1e8 || window.to < 1e8) {
                // A part of a cut text: each line is drawn in the part where it begins and
                // nowhere else, so no page holds hidden text of another.
                painter.setPen(e.color);
                doc.documentLayout()->documentSize();
                for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
                    const QTextLayout* layout = b.layout();
                    if (!layout) continue;
                    for (int i = 0; i < layout->lineCount(); ++i) {
                        const QTextLine line = layout->lineAt(i);
                        const double top = layout->position().y() + line.y();
                        if (top < from - kCutTolerance || top >= to - kCutTolerance) continue;
                        // The painter is already moved to the element's origin, so each line is
                        // drawn at its block's position within the document.
                        line.draw(&painter, layout->position());
                    }
                }
            } else {
                QAbstractTextDocumentLayout::PaintContext pc;
                // The palette's Text colour is the default for text, and colours set in the HTML
                // still override it.
                pc.palette.setColor(QPalette::Text, e.color);
                doc.documentLayout()->draw(&painter, pc);
            }
            painter.restore();
            return;
        }
        case Element::Kind::Image: {
            const QString path = ContentText(e, ctx).trimmed();
            if (path.isEmpty()) return;
            const QImage image = LoadImageCached(path);
            if (image.isNull()) return;
            QRectF target(x, y, MmToDots(e.w), MmToDots(e.h));
            // With fit, the image keeps its aspect ratio inside the rect, sits at the top, and is
            // aligned left, right or centred. Without fit it is stretched to the whole rect.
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
            // Only "code128" selects Code 128; any other value draws a QR code. The text is passed
            // as UTF-8. A failed encoding draws nothing, and its result is not checked here.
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
            // Flat caps end the stroke exactly at the two endpoints, instead of extending it by
            // half the pen width.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(x, y),
                             QPointF(MmToDots(originMm.x() + e.x2), MmToDots(originMm.y() + e.y2)));
            painter.restore();
            return;
        }
        case Element::Kind::Box: {
            painter.save();
            // A zero or negative pen width draws no outline, and an invalid fill colour leaves the
            // box unfilled.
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
