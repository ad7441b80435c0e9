#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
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
    // Places one record of the table; PageFull when it does not fit on this page any more. A
    // record taller than the space a new page offers is cut between lines of its text: the part
    // that fits stays, PageFull asks for the next page, and the same record placed again there
    // continues it.
    Fit PlaceRecord(const ValueMap& fields);
    // Places the rows after the table, continuing where the last PageFull stopped (rows too tall
    // for a page are cut as records are).
    Fit PlaceRest(const ValueMap& fields);
    // Evaluates what the pages' bands show, so that a broken expression there is told with its
    // line before anything is output (painting itself leaves such an element out).
    void CheckBands() const;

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
    static constexpr double kWhole = 1e9;
    struct Placed {
        const Row* row = nullptr;
        double y = 0;  // where the part of the row from `from` on begins on the page
        std::shared_ptr<const ValueMap> fields;
        std::shared_ptr<const ValueMap> sums;
        double from = 0;     // the part of the row on this page, mm from the row's top
        double to = kWhole;  // (a row cut over pages)
    };
    struct Page {
        std::vector<Placed> rows;
        std::shared_ptr<const ValueMap> lastFields;
        std::shared_ptr<const ValueMap> sums;
        double bodyTop = 0;
    };
    // The rest of a row that was cut at the foot of a page.
    struct Pending {
        const Row* row = nullptr;
        std::shared_ptr<const ValueMap> fields;
        std::shared_ptr<const ValueMap> sums;
        double from = 0;
        double height = 0;
        bool inTable = false;
    };

    std::shared_ptr<const ValueMap> SumsSnapshot() const;
    double RowHeight(const Row& row, const EvalContext& ctx) const;
    double RowsHeight(const std::vector<Row>& rows) const;
    void PlaceRows(const std::vector<Row>& rows);
    bool Place(const Row& row);  // false when the row's condition does not hold
    double BodyTop() const;
    double CutPoint(const Row& row, const EvalContext& ctx, double from, double limit) const;
    // Places the first part of `row` that fits above `limit` and keeps the rest pending; false
    // when no part of it can be cut off cleanly, unless `force` (a fresh page) cuts it anyway.
    bool PlaceFirstPart(const Row& row, const EvalContext& ctx, double height, double limit,
                        std::shared_ptr<const ValueMap> sums, bool inTable, bool force);
    // Places as much of the pending rest as fits; true when it is complete.
    bool ContinuePending();
    double TableLimit() const;

    std::shared_ptr<const ReportTemplate> tmpl_;
    ValueMap variables_;
    std::vector<Page> pages_;
    std::shared_ptr<const ValueMap> fields_ = std::make_shared<ValueMap>();
    QHash<QString, double> sums_;
    QHash<QString, double> pageSums_;
    QHash<QString, QString> restartValues_;  // the group each restarting sum counts
    double y_ = 0;
    double freshY_ = 0;  // where the first row of this page's body went
    bool headerOnPage_ = false;
    bool tableStarted_ = false;
    bool tableDone_ = false;
    size_t afterIndex_ = 0;
    std::optional<Pending> pending_;
};

}  // namespace quorvin::report
