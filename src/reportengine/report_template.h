#pragma once

#include <QColor>
#include <QHash>
#include <QRectF>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "reportengine/expression.h"

namespace quorvin::report {

// A template that cannot be used, with the file, the line and the reason.
class TemplateError : public std::runtime_error {
  public:
    TemplateError(QString file, int line, QString reason);
    const QString& File() const { return file_; }
    int Line() const { return line_; }
    const QString& Reason() const { return reason_; }
    // "Die Vorlage „…“ ist fehlerhaft (Zeile n): reason"
    QString Message() const;

  private:
    QString file_;
    int line_;
    QString reason_;
};

struct FontStyle {
    QString family = QStringLiteral("Liberation Sans");
    double size = 10;  // points
    bool bold = false;
    bool italic = false;
};

// One thing drawn on a page. Positions and sizes are millimetres; inside a row they count from
// the row's top-left corner, in a band from the page's.
struct Element {
    enum class Kind { Text, Rich, Image, Barcode, Line, Box };
    Kind kind = Kind::Text;
    int line = 0;
    double x = 0, y = 0, w = 0, h = 0;  // h 0: as high as the content
    double x2 = 0, y2 = 0;              // end point of a line
    Expression condition;               // empty: always
    TextTemplate content;               // text, rich text, barcode data or image file
    QString font;                       // a <font> name; empty: "default"
    std::optional<double> size;
    std::optional<bool> bold, italic, underline;
    Qt::Alignment align = Qt::AlignLeft;
    QColor color = Qt::black;
    QColor fill;  // box fill; invalid: none
    double penWidth = 0.2;
    QString symbology = QStringLiteral("qr");
    bool fit = true;      // image: keep proportions inside the box
    bool stack = false;   // y counts from the bottom of the element before it
    bool beside = false;  // on the line of the element before it (a value beside its label)
};

// A horizontal strip in the body flow: a table header, a record, a carry-over line, a totals line.
struct Row {
    int line = 0;
    Expression condition;
    double height = 0;     // 0: as high as its content
    double gapBefore = 0;  // space above the row
    std::vector<Element> elements;
};

// Elements at fixed places of a page.
struct Band {
    enum class Pages { All, First, Follow, Last };
    int line = 0;
    Pages pages = Pages::All;
    Expression condition;
    std::vector<Element> elements;
};

// A running total over the printed records; "page" totals start again on every page.
struct SumDef {
    int line = 0;
    QString name;
    Expression value;
    Expression condition;
    bool perPage = false;
    Expression restart;  // the sum starts again whenever this value changes (a group)
};

struct TableDef {
    int line = 0;
    std::vector<Row> header;       // repeated on every page the table continues on
    std::vector<Row> records;      // variants; the first whose condition holds is printed
    std::vector<Row> carryBottom;  // at the foot of a page when the table goes on
    std::vector<Row> carryTop;     // under the header of a continued table
    std::vector<SumDef> sums;
};

struct ReportTemplate {
    QString path;
    QString title;
    double pageWidth = 210, pageHeight = 297;
    double firstTop = 100, top = 40, bottom = 270;  // the body area on first and later pages
    QHash<QString, FontStyle> fonts;
    std::vector<Band> bands;
    std::vector<Row> before;  // body rows before the table
    TableDef table;
    std::vector<Row> after;  // body rows after the table (totals, closing text)

    // Every name the template reads, with the line it is read on.
    std::vector<std::pair<QString, int>> Names() const;
    QStringList SumNames() const;
};

// Reads a template file or text; throws TemplateError.
ReportTemplate LoadTemplate(const QString& path);
ReportTemplate ParseTemplate(const QString& text, const QString& path);

}  // namespace quorvin::report
