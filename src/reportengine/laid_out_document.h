#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "reportengine/expression.h"
#include "reportengine/report_template.h"

class QPainter;
class QPagedPaintDevice;

namespace quorvin::report {

using ValueMap = QHash<QString, Value>;

// Pages filled from a template: rows are placed as records arrive (with page-full answers), and
// everything is painted only at the end, when the page count is known.
class LaidOutDocument {
  public:
    LaidOutDocument(std::shared_ptr<const ReportTemplate> tmpl, ValueMap variables);

    enum class Fit { Ok, PageFull };

    // Starts the next page (the first one with the rows before the table). On a page break inside
    // the table the carry-over rows close the old page and the header opens the new one.
    void NewPage(const ValueMap& fields);
    // Places one record of the table; PageFull when it does not fit on this page any more.
    Fit PlaceRecord(const ValueMap& fields);
    // Places the rows after the table, continuing where the last PageFull stopped.
    Fit PlaceRest(const ValueMap& fields);

    int PageCount() const { return int(pages_.size()); }
    const ReportTemplate& Template() const { return *tmpl_; }
    QSizeF PageSizeMm() const { return {tmpl_->pageWidth, tmpl_->pageHeight}; }

    // Paints page `index` (0-based) onto a painter whose device has the given resolution.
    void PaintPage(QPainter& painter, int index, double dpiX, double dpiY) const;
    QImage RenderPage(int index, double dpi) const;
    // Paints every page onto a paged device (a printer or a PDF writer).
    void PaintAll(QPagedPaintDevice& device) const;
    // A PDF/A-1b file with embedded fonts, title and author; false with the reason on failure.
    bool WritePdf(const QString& path, const QString& title, const QString& author,
                  QString* error) const;

  private:
    struct Placed {
        const Row* row = nullptr;
        double y = 0;
        std::shared_ptr<const ValueMap> fields;
        std::shared_ptr<const ValueMap> sums;
    };
    struct Page {
        std::vector<Placed> rows;
        std::shared_ptr<const ValueMap> lastFields;
        std::shared_ptr<const ValueMap> sums;
    };

    std::shared_ptr<const ValueMap> SumsSnapshot() const;
    double RowHeight(const Row& row, const EvalContext& ctx) const;
    double RowsHeight(const std::vector<Row>& rows) const;
    void PlaceRows(const std::vector<Row>& rows);
    bool Place(const Row& row);  // false when the row's condition does not hold
    double BodyTop() const;

    std::shared_ptr<const ReportTemplate> tmpl_;
    ValueMap variables_;
    std::vector<Page> pages_;
    std::shared_ptr<const ValueMap> fields_ = std::make_shared<ValueMap>();
    QHash<QString, double> sums_;
    QHash<QString, double> pageSums_;
    double y_ = 0;
    double freshY_ = 0;  // where the first row of this page's body went
    bool headerOnPage_ = false;
    bool tableStarted_ = false;
    bool tableDone_ = false;
    size_t afterIndex_ = 0;
};

}  // namespace quorvin::report
