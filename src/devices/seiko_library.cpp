/*
 * Carries out the Smart Label Printer library's calls itself. SLPSETPRINTER and SLPSETLABELTYPE
 * choose a listed model and a label size. The draw calls collect barcode and text items, and
 * SLPCREATEFONT hands out font handles. SLPPRINTLABEL turns the items into a label template, with
 * a {ObjektN} placeholder per item and a field map filling them, and hands both to PrintLabels on
 * the queue. Each refused call stores its reason through Fail for LastError. A label type must be
 * set before drawing, and both a model and a label type must be set before printing.
 */
#include "devices/seiko_library.h"

#include <QFont>
#include <QFontMetricsF>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

#include "devices/label_printing.h"

namespace quorvin::devices {

const QString kSeikoError = QStringLiteral("Fehler im Seikomodul - Bitte Support informieren!");
const QString kSeikoNote = QStringLiteral(
    "Achtung:\r\nDieses Modul befindet sich in der Testphase. Es können bei bestimmten\r\nSystemen "
    "Probleme mit der original Seiko Software auftreten! Bei Problemen\r\nmelden Sie sich bitte "
    "beim Support!");

// Lists the model codes that SLPSETPRINTER accepts, with the caption that names each one.
const std::vector<SeikoChoice>& SeikoModels() {
    static const std::vector<SeikoChoice> models = {
        {QStringLiteral("Smart Label Printer 240"), 1024},
        {QStringLiteral("Smart Label Printer 220"), 32},
        {QStringLiteral("Smart Label Printer 200"), 128},
        {QStringLiteral("Smart Label Printer 120"), 16},
        {QStringLiteral("Smart Label Printer 100"), 64},
        {QStringLiteral("Smart Label Printer Pro"), 8},
        {QStringLiteral("Smart Label Printer Plus"), 2},
        {QStringLiteral("Smart Label Printer EZ 30"), 4},
    };
    return models;
}

// The codes must match LabelSize. Two captions share code 1 and two share code 5 because they have
// the same size.
const std::vector<SeikoChoice>& SeikoLabelTypes() {
    static const std::vector<SeikoChoice> types = {
        {QStringLiteral("SLP-M2RLE Adressetikett groß (36mm x 89mm)"), 4},
        {QStringLiteral("SLP-M2RLH Adressetikett klein (28mm x 89mm)"), 1},
        {QStringLiteral("SLP-4AST Adressetikett bunt (28mm x 89mm)"), 1},
        {QStringLiteral("SLP-MRL Vielzwecketikett (28mm x 51mm)"), 5},
        {QStringLiteral("SLP-TMRL Vielzwecketikett toughie (28mm x 51mm)"), 5},
    };
    return types;
}

namespace {

// 203 dots per inch over 25.4 mm per inch is about 7.99 dots per mm; for example, y 160 is about
// 20.02 mm.
constexpr double kDotsPerMm = 203.0 / 25.4;
// Centred items keep this margin on both sides, and other items keep it on the right.
constexpr double kMargin = 2.0;

// Width × height in mm of a label type code, landscape as the labels run through the printer.
std::optional<QSizeF> LabelSize(int code) {
    // Any other code gives nullopt, which SLPSETLABELTYPE refuses.
    switch (code) {
        case 4:
            return QSizeF(89, 36);
        case 1:
            return QSizeF(89, 28);
        case 5:
            return QSizeF(51, 28);
    }
    return std::nullopt;
}

// Gives two decimals, for example 89 becomes "89.00".
QString Mm(double v) { return QString::number(v, 'f', 2); }

// The font size at which `text` fits into `widthMm` on one line, at most `size` points: a long
// article name is made smaller rather than cut off at the label's edge.
double FittingSize(const QString& face, bool bold, double size, const QString& text,
                   double widthMm) {
    QFont font(face);
    font.setBold(bold);
    font.setPixelSize(1000);
    // Measured at 1000 px, so em is the text's width per unit of font size.
    const double em = QFontMetricsF(font).horizontalAdvance(text) / 1000.0;
    // Empty text has no width, so it keeps the requested size.
    if (em <= 0) return size;
    // Converts mm to points and divides by em, keeping 3 % slack. For example, 85 mm is 240.94 pt;
    // with em 20 that gives 12.05 * 0.97 = 11.69, which is floored to 11.6 and stays under a
    // requested 12.
    const double fits = widthMm / 25.4 * 72.0 / em * 0.97;
    return std::max(4.0, std::min(size, std::floor(fits * 10) / 10));
}

}  // namespace

// Returns false so that callers can write `return Fail(...)`.
bool SlpLabelLibrary::Fail(const QString& why) {
    lastError_ = why;
    return false;
}

bool SlpLabelLibrary::SLPSETPRINTER(int model, const QString& port) {
    const auto& models = SeikoModels();
    // For example, 1024 is accepted and 3 is refused; a refusal leaves the earlier model and port
    // in place.
    if (std::none_of(models.begin(), models.end(),
                     [&](const SeikoChoice& m) { return m.code == model; }))
        return Fail(QStringLiteral("Unbekanntes Druckermodell %1").arg(model));
    model_ = model;
    port_ = port;
    return true;
}

bool SlpLabelLibrary::SLPSETLABELTYPE(int labelType, int orientation) {
    if (!LabelSize(labelType) || orientation != 0)
        return Fail(QStringLiteral("Unbekannter Etikettentyp %1").arg(labelType));
    labelType_ = labelType;
    // A new label type discards everything drawn so far, but the fonts stay.
    items_.clear();
    return true;
}

bool SlpLabelLibrary::SLPSETBARCODESTYLE(int symbology, int height) {
    // 12 is the library's Code 128; no other symbology is drawn here.
    if (symbology != 12 || height <= 0)
        return Fail(QStringLiteral("Nicht unterstützter Barcode-Stil %1").arg(symbology));
    // Stored in dots; the default of 100 becomes "12.51" mm in the template.
    barcodeHeight_ = height;
    return true;
}

bool SlpLabelLibrary::SLPDRAWBARCODEXY(int x, int y, const QString& data) {
    if (!labelType_) return Fail(QStringLiteral("Kein Etikettentyp gewählt"));
    // Whatever text BarcodeProblem reports becomes the error, and the item is then not added.
    if (const auto problem = BarcodeProblem(data)) return Fail(*problem);
    items_.push_back({true, x, y, 0, data});
    return true;
}

int SlpLabelLibrary::SLPCREATEFONT(const QString& face, int size, int style) {
    if (face.isEmpty() || size <= 0) {
        Fail(QStringLiteral("Ungültige Schrift"));
        return 0;
    }
    // Handles start at 1 and only grow, so 0 never names a font and can signal a refusal. Style
    // bit 1 means bold, and other bits are ignored.
    const int handle = nextFont_++;
    fonts_.insert(handle, {face, size, (style & 1) != 0});
    return handle;
}

bool SlpLabelLibrary::SLPDRAWTEXTXY(int x, int y, int font, const QString& text) {
    if (!labelType_) return Fail(QStringLiteral("Kein Etikettentyp gewählt"));
    if (!fonts_.contains(font)) return Fail(QStringLiteral("Unbekannte Schrift %1").arg(font));
    items_.push_back({false, x, y, font, text});
    return true;
}

bool SlpLabelLibrary::SLPDELETEFONT(int font) {
    // Text already drawn keeps its font.
    if (!fonts_.contains(font)) return Fail(QStringLiteral("Unbekannte Schrift %1").arg(font));
    return true;
}

QString SlpLabelLibrary::LabelTemplate() const {
    // Without a label type, the template uses the 89 × 36 mm size.
    const QSizeF size = LabelSize(labelType_).value_or(QSizeF(89, 36));
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    xml.writeAttribute(QStringLiteral("title"), QStringLiteral("Etikett"));
    xml.writeEmptyElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("width"), Mm(size.width()));
    xml.writeAttribute(QStringLiteral("height"), Mm(size.height()));
    xml.writeAttribute(QStringLiteral("first-top"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("top"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("bottom"), Mm(size.height()));
    xml.writeEmptyElement(QStringLiteral("font"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("default"));
    xml.writeAttribute(QStringLiteral("family"), QStringLiteral("Liberation Sans"));
    xml.writeAttribute(QStringLiteral("size"), QStringLiteral("10"));
    xml.writeStartElement(QStringLiteral("body"));
    xml.writeStartElement(QStringLiteral("table"));
    xml.writeStartElement(QStringLiteral("record"));
    // Just under the label's height, so that every copy takes a page of its own.
    xml.writeAttribute(QStringLiteral("h"), Mm(size.height() - 0.01));
    int index = 0;
    for (const Item& item : items_) {
        const double width = size.width() - 2 * kMargin;
        // With x below 0, the item spans the label minus both margins, for example 89 − 4 = 85 mm.
        // Otherwise the item runs from x to the right margin, at least 1 mm wide; x 400 gives
        // 50.05 mm and a width of 36.95 mm.
        const double x = item.x < 0 ? kMargin : item.x / kDotsPerMm;
        const double w = item.x < 0 ? width : std::max(1.0, size.width() - kMargin - x);
        const double y = item.y / kDotsPerMm;
        // The numbering walks items_ in the same order from 1 as SLPPRINTLABEL's field map, so
        // each placeholder meets its own data.
        const QString field = QStringLiteral("Objekt%1").arg(++index);
        if (item.barcode) {
            xml.writeStartElement(QStringLiteral("barcode"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("code128"));
            xml.writeAttribute(QStringLiteral("h"), Mm(barcodeHeight_ / kDotsPerMm));
        } else {
            const Font& font = fonts_.value(item.font);
            xml.writeStartElement(QStringLiteral("text"));
            xml.writeAttribute(
                QStringLiteral("size"),
                QString::number(FittingSize(font.face, font.bold, font.size, item.data, w)));
            if (font.bold) xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        }
        xml.writeAttribute(QStringLiteral("x"), Mm(x));
        xml.writeAttribute(QStringLiteral("y"), Mm(y));
        xml.writeAttribute(QStringLiteral("w"), Mm(w));
        if (item.x < 0) xml.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
        // The template carries only the placeholder; the item's text comes from the field map at
        // printing.
        xml.writeCharacters(QLatin1Char('{') + field + QLatin1Char('}'));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return text;
}

int SlpLabelLibrary::SLPPRINTLABEL(int copies) {
    if (!model_) {
        Fail(QStringLiteral("Kein Druckermodell gewählt"));
        return 0;
    }
    if (!labelType_) {
        Fail(QStringLiteral("Kein Etikettentyp gewählt"));
        return 0;
    }
    // Only 1 to 50 copies are accepted.
    if (copies < 1 || copies > 50) {
        Fail(QStringLiteral("Ungültige Anzahl der Etiketten: %1").arg(copies));
        return 0;
    }
    QHash<QString, QString> fields;
    int index = 0;
    for (const Item& item : items_)
        fields.insert(QStringLiteral("Objekt%1").arg(++index), item.data);
    QString why;
    const int job = PrintLabels(queue_, port_, QStringLiteral("Seiko-Etikett.lbl"), LabelTemplate(),
                                fields, copies, QStringLiteral("Etikett"), &why);
    // PrintLabels reports a failure as job 0 with its reason in why.
    if (job == 0) Fail(why);
    return job;
}

}  // namespace quorvin::devices
