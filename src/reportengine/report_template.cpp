/*
 * Parses an XML report template into a ReportTemplate and lists the names its expressions read.
 * TemplateParser reads a single QXmlStreamReader front to back by recursive descent: report
 * children are handled in Parse, then ParseBand or ParseBody, then ParseTable and ParseRow, then
 * ParseElement. Each level checks the current element's attributes against its own allowed list.
 * Unknown elements, unknown attributes, stray text and out-of-range numbers throw TemplateError
 * with the file, line and reason. Font uses are collected while parsing and checked only at the
 * end, so a <font> may appear after the elements that use it.
 */
#include "reportengine/report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

namespace quorvin::report {

// what() carries only the reason. The file and line are kept apart for Message and for callers.
TemplateError::TemplateError(QString file, int line, QString reason)
    : std::runtime_error(reason.toStdString()),
      file_(std::move(file)),
      line_(line),
      reason_(std::move(reason)) {}

QString TemplateError::Message() const {
    if (line_ > 0)
        return QStringLiteral("Die Vorlage „%1“ ist fehlerhaft (Zeile %2): %3")
            .arg(file_)
            .arg(line_)
            .arg(reason_);
    return QStringLiteral("Die Vorlage „%1“ kann nicht verwendet werden: %2").arg(file_, reason_);
}

// Returns one (name, line) pair per occurrence, duplicates included, in this order: bands, rows
// before the table, header, records, carry-bottom, carry-top, rows after, then sums. ReportJob
// reports the first unknown name in this order.
std::vector<std::pair<QString, int>> ReportTemplate::Names() const {
    std::vector<std::pair<QString, int>> out;
    auto addElement = [&](const Element& e) {
        for (const QString& n : e.condition.Names()) out.emplace_back(n, e.line);
        for (const QString& n : e.content.Names()) out.emplace_back(n, e.line);
    };
    auto addRows = [&](const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            for (const QString& n : r.condition.Names()) out.emplace_back(n, r.line);
            for (const Element& e : r.elements) addElement(e);
        }
    };
    for (const Band& b : bands) {
        for (const QString& n : b.condition.Names()) out.emplace_back(n, b.line);
        for (const Element& e : b.elements) addElement(e);
    }
    addRows(before);
    addRows(table.header);
    addRows(table.records);
    addRows(table.carryBottom);
    addRows(table.carryTop);
    addRows(after);
    for (const SumDef& s : table.sums) {
        for (const QString& n : s.value.Names()) out.emplace_back(n, s.line);
        for (const QString& n : s.condition.Names()) out.emplace_back(n, s.line);
        for (const QString& n : s.restart.Names()) out.emplace_back(n, s.line);
    }
    return out;
}

QStringList ReportTemplate::SumNames() const {
    QStringList out;
    for (const SumDef& s : table.sums) out << s.name;
    return out;
}

namespace {

class TemplateParser {
  public:
    TemplateParser(const QString& text, QString path) : xml_(text), path_(std::move(path)) {}

    ReportTemplate Parse() {
        t_.path = path_;
        // Elements without a font attribute use "default". A <font name="default"> later replaces
        // this entry, because insert overwrites.
        t_.fonts.insert(QStringLiteral("default"), FontStyle{});
        // Skips the XML declaration and anything else before the first start element.
        if (!NextStart()) Fail(QStringLiteral("die Vorlage ist leer"));
        if (xml_.name() != QLatin1String("report"))
            Fail(QStringLiteral("das Wurzelelement muss <report> sein, nicht <%1>")
                     .arg(xml_.name()));
        Attributes({"title"});
        t_.title = Attr("title");
        while (NextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("page")) {
                Attributes({"width", "height", "first-top", "top", "bottom"});
                // Page width and height must lie between 10 and 2000 mm. A repeated <page>
                // overrides earlier values.
                t_.pageWidth = Number("width", t_.pageWidth, 10, kMaxMeasure);
                t_.pageHeight = Number("height", t_.pageHeight, 10, kMaxMeasure);
                t_.firstTop = Number("first-top", t_.firstTop);
                t_.top = Number("top", t_.top);
                t_.bottom = Number("bottom", t_.bottom);
                SkipEmpty();
            } else if (name == QLatin1String("font")) {
                Attributes({"name", "family", "size", "bold", "italic"});
                FontStyle f;
                f.family = Attr("family", f.family);
                f.size = Number("size", f.size, 1, 500);
                f.bold = Flag("bold", false);
                f.italic = Flag("italic", false);
                const QString fontName = Attr("name");
                if (fontName.isEmpty()) Fail(QStringLiteral("<font> ohne name"));
                t_.fonts.insert(fontName, f);
                SkipEmpty();
            } else if (name == QLatin1String("band")) {
                ParseBand();
            } else if (name == QLatin1String("body")) {
                ParseBody();
            } else {
                Unknown();
            }
        }
        // Reached when NextChild returns false at the end of the stream without its own error
        // check having fired.
        if (xml_.hasError()) XmlFail();
        CheckFonts();
        return std::move(t_);
    }

  private:
    // A line of -1 means the reader's current line. Callers pass a saved line when the reader has
    // already moved past the element.
    [[noreturn]] void Fail(const QString& reason, int line = -1) {
        throw TemplateError(path_, line >= 0 ? line : int(xml_.lineNumber()), reason);
    }
    [[noreturn]] void XmlFail() {
        Fail(QStringLiteral("ungültiges XML: %1").arg(xml_.errorString()));
    }
    [[noreturn]] void Unknown() {
        Fail(QStringLiteral("unbekanntes Element <%1>").arg(xml_.name()));
    }

    bool NextStart() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement()) return true;
        }
        if (xml_.hasError()) XmlFail();
        return false;
    }
    // The next child element of the current one; false at its end.
    bool NextChild() {
        for (;;) {
            xml_.readNext();
            if (xml_.hasError()) XmlFail();
            if (xml_.isStartElement()) return true;
            if (xml_.isEndElement() || xml_.atEnd()) return false;
            if (xml_.isCharacters() && !xml_.isWhitespace())
                Fail(QStringLiteral("Text „%1“ an dieser Stelle nicht erlaubt")
                         .arg(xml_.text().toString().trimmed()));
        }
    }
    void SkipEmpty() {
        // Fails for any child element. Non-whitespace text also fails inside NextChild.
        if (NextChild()) Unknown();
    }
    QString ReadContent() {
        // A nested element inside the text is an XML error here, not silently skipped. The call
        // leaves the reader after the end tag.
        const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) XmlFail();
        return text;
    }

    // An empty list means the element takes no attributes at all.
    void Attributes(std::initializer_list<const char*> allowed) {
        for (const QXmlStreamAttribute& a : xml_.attributes()) {
            bool ok = false;
            for (const char* n : allowed)
                if (a.name() == QLatin1String(n)) ok = true;
            if (!ok)
                Fail(
                    QStringLiteral("unbekanntes Attribut „%1“ in <%2>").arg(a.name(), xml_.name()));
        }
    }
    // A present but empty attribute gives an empty string, not the fallback.
    QString Attr(const char* name, const QString& fallback = {}) const {
        const auto attrs = xml_.attributes();
        return attrs.hasAttribute(QLatin1String(name)) ? attrs.value(QLatin1String(name)).toString()
                                                       : fallback;
    }
    bool Has(const char* name) const { return xml_.attributes().hasAttribute(QLatin1String(name)); }
    // Measures in mm and font sizes in points, within what a page can hold: a size typed by
    // mistake must not make the painting allocate without end or overflow a conversion.
    double Number(const char* name, double fallback, double min = -kMaxMeasure,
                  double max = kMaxMeasure) {
        if (!Has(name)) return fallback;
        bool ok = false;
        const double v =
            Attr(name).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            Fail(QStringLiteral("„%1“ ist keine Zahl (Attribut %2)")
                     .arg(Attr(name), QLatin1String(name)));
        // Example: width="5" fails because page widths must be at least 10. An attribute without
        // explicit bounds may lie between -2000 and 2000.
        if (v < min || v > max)
            Fail(QStringLiteral("%1 muss zwischen %2 und %3 liegen, nicht %4")
                     .arg(QLatin1String(name))
                     .arg(min)
                     .arg(max)
                     .arg(Attr(name)));
        return v;
    }
    static constexpr double kMaxMeasure = 2000;
    bool Flag(const char* name, bool fallback) {
        if (!Has(name)) return fallback;
        // Case-insensitive, so "Yes" and "TRUE" count as true. Any value outside the six listed
        // words fails.
        const QString v = Attr(name).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            return false;
        Fail(QStringLiteral("„%1“ ist kein Wahrheitswert (Attribut %2)")
                 .arg(Attr(name), QLatin1String(name)));
    }
    Expression Expr(const char* name) {
        // An absent attribute gives a default-constructed Expression.
        if (!Has(name)) return {};
        try {
            return Expression::Parse(Attr(name));
        } catch (const ExpressionError& e) {
            Fail(QStringLiteral("Ausdruck „%1“: %2").arg(Attr(name), e.Reason()));
        }
    }
    // The line is passed explicitly because the text has already been read, and the reader may be
    // on a later line.
    TextTemplate Text(const QString& text, int line) {
        try {
            return TextTemplate::Parse(text);
        } catch (const ExpressionError& e) {
            Fail(QStringLiteral("Text „%1“: %2").arg(text, e.Reason()), line);
        }
    }

    void ParseBand() {
        Band b;
        b.line = int(xml_.lineNumber());
        Attributes({"pages", "if"});
        // An absent pages attribute means every page. Anything but the four words fails.
        const QString pages = Attr("pages", QStringLiteral("all"));
        if (pages == QLatin1String("all"))
            b.pages = Band::Pages::All;
        else if (pages == QLatin1String("first"))
            b.pages = Band::Pages::First;
        else if (pages == QLatin1String("follow"))
            b.pages = Band::Pages::Follow;
        else if (pages == QLatin1String("last"))
            b.pages = Band::Pages::Last;
        else
            Fail(QStringLiteral("pages muss all, first, follow oder last sein, nicht „%1“")
                     .arg(pages));
        b.condition = Expr("if");
        while (NextChild()) b.elements.push_back(ParseElement());
        t_.bands.push_back(std::move(b));
    }

    void ParseBody() {
        Attributes({});
        bool tableSeen = false;
        while (NextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("row")) {
                (tableSeen ? t_.after : t_.before).push_back(ParseRow());
            } else if (name == QLatin1String("table")) {
                if (tableSeen) Fail(QStringLiteral("nur eine <table> je Vorlage"));
                tableSeen = true;
                ParseTable();
            } else {
                Unknown();
            }
        }
    }

    // Sums, headers, records and carry rows may appear in any order and may repeat. Each kind
    // keeps its own document order.
    void ParseTable() {
        t_.table.line = int(xml_.lineNumber());
        Attributes({});
        while (NextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("sum")) {
                SumDef s;
                s.line = int(xml_.lineNumber());
                Attributes({"name", "value", "if", "per", "restart"});
                s.name = Attr("name");
                if (s.name.isEmpty()) Fail(QStringLiteral("<sum> ohne name"));
                s.value = Expr("value");
                s.condition = Expr("if");
                s.restart = Expr("restart");
                const QString per = Attr("per", QStringLiteral("document"));
                if (per != QLatin1String("document") && per != QLatin1String("page"))
                    Fail(QStringLiteral("per muss document oder page sein"));
                // An absent per means document, so only per="page" sets perPage.
                s.perPage = per == QLatin1String("page");
                SkipEmpty();
                t_.table.sums.push_back(std::move(s));
            } else if (name == QLatin1String("header")) {
                t_.table.header.push_back(ParseRow());
            } else if (name == QLatin1String("record")) {
                t_.table.records.push_back(ParseRow());
            } else if (name == QLatin1String("carry-bottom")) {
                t_.table.carryBottom.push_back(ParseRow());
            } else if (name == QLatin1String("carry-top")) {
                t_.table.carryTop.push_back(ParseRow());
            } else {
                Unknown();
            }
        }
    }

    Row ParseRow() {
        Row r;
        r.line = int(xml_.lineNumber());
        Attributes({"if", "h", "gap"});
        r.condition = Expr("if");
        r.height = Number("h", 0);
        r.gapBefore = Number("gap", 0);
        while (NextChild()) r.elements.push_back(ParseElement());
        return r;
    }

    Element ParseElement() {
        Element e;
        e.line = int(xml_.lineNumber());
        const QString name = xml_.name().toString();
        if (name == QLatin1String("text"))
            e.kind = Element::Kind::Text;
        else if (name == QLatin1String("rich"))
            e.kind = Element::Kind::Rich;
        else if (name == QLatin1String("image"))
            e.kind = Element::Kind::Image;
        else if (name == QLatin1String("barcode"))
            e.kind = Element::Kind::Barcode;
        else if (name == QLatin1String("line"))
            e.kind = Element::Kind::Line;
        else if (name == QLatin1String("box"))
            e.kind = Element::Kind::Box;
        else
            Unknown();

        // All element kinds accept the same attribute set, even attributes a kind does not use.
        Attributes({"x",    "y",     "w",    "h",      "x2",        "y2",    "if",
                    "font", "size",  "bold", "italic", "underline", "align", "color",
                    "fill", "width", "type", "fit",    "stack",     "beside"});
        e.x = Number("x", 0);
        e.y = Number("y", 0);
        e.w = Number("w", 0);
        e.h = Number("h", 0);
        // Example: x=10 and w=50 without x2 or y2 give x2=60 and y2=y, a horizontal line of width
        // w.
        e.x2 = Number("x2", e.x + e.w);
        e.y2 = Number("y2", e.y);
        e.condition = Expr("if");
        e.font = Attr("font", QStringLiteral("default"));
        // These four are assigned only when present; otherwise the element keeps Element's own
        // default.
        if (Has("size")) e.size = Number("size", 10, 1, 500);
        if (Has("bold")) e.bold = Flag("bold", false);
        if (Has("italic")) e.italic = Flag("italic", false);
        if (Has("underline")) e.underline = Flag("underline", false);
        const QString align = Attr("align", QStringLiteral("left"));
        if (align == QLatin1String("left"))
            e.align = Qt::AlignLeft;
        else if (align == QLatin1String("right"))
            e.align = Qt::AlignRight;
        else if (align == QLatin1String("center"))
            e.align = Qt::AlignHCenter;
        else if (align == QLatin1String("justify"))
            e.align = Qt::AlignJustify;
        else
            Fail(QStringLiteral("align muss left, right, center oder justify sein"));
        if (Has("color")) {
            // QColor accepts colour names and #-hex forms. Anything it cannot read fails.
            e.color = QColor(Attr("color"));
            if (!e.color.isValid()) Fail(QStringLiteral("ungültige Farbe „%1“").arg(Attr("color")));
        }
        if (Has("fill")) {
            e.fill = QColor(Attr("fill"));
            if (!e.fill.isValid()) Fail(QStringLiteral("ungültige Farbe „%1“").arg(Attr("fill")));
        }
        e.penWidth = Number("width", e.penWidth, 0, 100);
        // Lower-cased, so "QR" is accepted. The type is checked only for barcodes.
        e.symbology = Attr("type", e.symbology).toLower();
        if (e.kind == Element::Kind::Barcode && e.symbology != QLatin1String("qr") &&
            e.symbology != QLatin1String("code128"))
            Fail(QStringLiteral("Strichcode-Typ muss qr oder code128 sein, nicht „%1“")
                     .arg(e.symbology));
        e.fit = Flag("fit", true);
        e.stack = Flag("stack", false);
        e.beside = Flag("beside", false);
        // Saved before ReadContent moves the reader, so errors about the content point at the
        // element's opening line.
        const int line = e.line;
        const QString content = ReadContent();
        // Lines and boxes may contain only whitespace. Every other kind parses its text as a text
        // template.
        if (e.kind == Element::Kind::Line || e.kind == Element::Kind::Box) {
            if (!content.trimmed().isEmpty())
                Fail(QStringLiteral("<%1> hat keinen Inhalt").arg(name), line);
        } else {
            e.content = Text(content, line);
        }
        // Width is required for everything except lines. Height is required for images, barcodes
        // and boxes.
        if ((e.kind != Element::Kind::Line) && e.w <= 0)
            Fail(QStringLiteral("<%1> braucht eine Breite w").arg(name), line);
        if ((e.kind == Element::Kind::Image || e.kind == Element::Kind::Barcode ||
             e.kind == Element::Kind::Box) &&
            e.h <= 0)
            Fail(QStringLiteral("<%1> braucht eine Höhe h").arg(name), line);
        // Recorded with the element's line, so an unknown font found by CheckFonts points at the
        // element that used it.
        fontUses_.emplace_back(e.font, line);
        return e;
    }

    void CheckFonts() {
        for (const auto& [font, line] : fontUses_)
            if (!t_.fonts.contains(font))
                Fail(QStringLiteral("unbekannte Schrift „%1“").arg(font), line);
    }

    QXmlStreamReader xml_;
    QString path_;
    ReportTemplate t_;
    std::vector<std::pair<QString, int>> fontUses_;
};

}  // namespace

ReportTemplate ParseTemplate(const QString& text, const QString& path) {
    return TemplateParser(text, path).Parse();
}

ReportTemplate LoadTemplate(const QString& path) {
    QFile f(path);
    if (!QFileInfo::exists(path)) throw TemplateError(path, 0, QStringLiteral("die Datei fehlt"));
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(
            path, 0,
            QStringLiteral("die Datei kann nicht gelesen werden (%1)").arg(f.errorString()));
    // The bytes are decoded as UTF-8 before parsing.
    return ParseTemplate(QString::fromUtf8(f.readAll()), path);
}

}  // namespace quorvin::report
