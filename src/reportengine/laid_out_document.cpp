/*
 * Lays out report pages from a template as records arrive, and paints them only once every page
 * exists. NewPage, PlaceRecord and PlaceRest move one shared cursor y_ down the current page and
 * push Placed entries, each keeping shared pointers to the fields and sums in force at that
 * moment, so painting later sees those values together with the final page count. A row taller
 * than the room left is cut at a point chosen by CutPoint; the rest waits in pending_ and
 * ContinuePending carries it on at the top of later pages. A PageFull answer expects the caller to
 * open a page with NewPage and repeat the same call.
 */
#include "reportengine/laid_out_document.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "reportengine/element_painter.h"
#include "reportengine/pdf_info.h"

namespace quorvin::report {

namespace {

// Names are looked up in the sums, then the record's fields, then the job's variables.
class Scope : public EvalContext {
  public:
    Scope(const ValueMap& variables, const ValueMap* fields, const ValueMap* sums, int page,
          int totalPages, bool lastPage)
        : variables_(variables),
          fields_(fields),
          sums_(sums),
          page_(page),
          total_(totalPages),
          last_(lastPage) {}

    // Sums shadow fields and fields shadow variables, so a field named like a sum is never seen; a
    // null map pointer simply skips that layer.
    std::optional<Value> Lookup(const QString& name) const override {
        if (sums_) {
            auto it = sums_->constFind(name);
            if (it != sums_->constEnd()) return *it;
        }
        if (fields_) {
            auto it = fields_->constFind(name);
            if (it != fields_->constEnd()) return *it;
        }
        auto it = variables_.constFind(name);
        if (it != variables_.constEnd()) return *it;
        return std::nullopt;
    }
    int Page() const override { return page_; }
    int TotalPages() const override { return total_; }
    bool LastPage() const override { return last_; }

  private:
    const ValueMap& variables_;
    const ValueMap* fields_;
    const ValueMap* sums_;
    int page_, total_;
    bool last_;
};

// Heights are sums of doubles, so positions within 0.01 mm count as equal; without this a row
// ending a hair below the limit would be pushed to the next page.
constexpr double kTolerance = 0.01;  // mm

// An empty condition always holds; an evaluation error without a line of its own gets `line`.
bool Holds(const Expression& condition, const EvalContext& ctx, int line = 0) {
    return condition.IsEmpty() || AtLine(line, [&] { return condition.Evaluate(ctx).ToBool(); });
}

// Names are checked before a job prints, so evaluating cannot fail for want of a name; should an
// element still fail while painting (the preview repaints long after the job), it is left out
// rather than taking the program down.
std::vector<ElementPlace> SafePlaces(const ReportTemplate& tmpl,
                                     const std::vector<Element>& elements, const EvalContext& ctx) {
    // The fallback has one default place per element, so indexes into `elements` still match
    // indexes into the places.
    try {
        return PlaceElements(tmpl, elements, ctx);
    } catch (const ExpressionError&) {
        return std::vector<ElementPlace>(elements.size());
    }
}

// A condition that fails to evaluate hides what it guards.
bool SafeHolds(const Expression& condition, const EvalContext& ctx) {
    try {
        return Holds(condition, ctx);
    } catch (const ExpressionError&) {
        return false;
    }
}

void SafePaint(QPainter& painter, const ReportTemplate& tmpl, const Element& e,
               const EvalContext& ctx, QPointF origin, Window window = {}) {
    try {
        PaintElement(painter, tmpl, e, ctx, origin, window);
    } catch (const ExpressionError&) {
    }
}

}  // namespace

// Every sum starts at 0, so lookups and snapshots know each sum's name before the first record is
// counted.
LaidOutDocument::LaidOutDocument(std::shared_ptr<const ReportTemplate> tmpl, ValueMap variables)
    : tmpl_(std::move(tmpl)), variables_(std::move(variables)) {
    for (const SumDef& s : tmpl_->table.sums) sums_.insert(s.name, 0.0);
}

// A new map on each call: Placed entries and pages share it, so later counting never changes what
// an already placed row or page shows. Per-page sums come from pageSums_, the others from the
// running sums_.
std::shared_ptr<const ValueMap> LaidOutDocument::SumsSnapshot() const {
    auto map = std::make_shared<ValueMap>();
    for (const SumDef& s : tmpl_->table.sums)
        map->insert(s.name,
                    Value::Number(s.perPage ? pageSums_.value(s.name) : sums_.value(s.name)));
    return map;
}

// Also true before the first page is added, so the first page's body starts at firstTop and every
// later one at top.
double LaidOutDocument::BodyTop() const {
    return pages_.size() <= 1 ? tmpl_->firstTop : tmpl_->top;
}

// A fixed height wins; otherwise the lowest bottom of a visible element. Example: elements at top
// 0 height 5 and top 3 height 4 with gapBefore 2 give 2 + 7 = 9.
double LaidOutDocument::RowHeight(const Row& row, const EvalContext& ctx) const {
    if (row.height > 0) return row.gapBefore + row.height;
    double h = 0;
    for (const ElementPlace& p : PlaceElements(*tmpl_, row.elements, ctx))
        if (p.visible) h = std::max(h, p.top + p.height);
    return row.gapBefore + h;
}

double LaidOutDocument::RowsHeight(const std::vector<Row>& rows) const {
    const auto sums = SumsSnapshot();
    // The page number is the current page count and the total is 0, as the total is not known
    // while placing.
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    double h = 0;
    for (const Row& r : rows)
        if (Holds(r.condition, ctx, r.line)) h += RowHeight(r, ctx);
    return h;
}

double LaidOutDocument::TableLimit() const {
    // Room is kept for the carry-over rows that close a table page. Example: bottom 280 with 12 mm
    // of carry-bottom rows leaves 268 for records.
    return tmpl_->bottom - RowsHeight(tmpl_->table.carryBottom);
}

// Candidates are every visible element's top, bottom and inner break points, tried from the lowest
// on the page upward; a cut is clean when each element either lies wholly above or below it or has
// a break right there. Example: A at 0–6, text B at 0–30 breaking every 5 mm, limit 12: 30 to 15
// are past the limit, 10 is below the floor 6 and a break of B, so 10 is returned. 0 means no
// clean cut.
double LaidOutDocument::CutPoint(const Row& row, const EvalContext& ctx, double from,
                                 double limit) const {
    struct Span {
        double top, bottom;
        std::vector<double> breaks;
    };
    std::vector<Span> spans;
    std::vector<double> candidates;
    // The first part holds the row's fixed elements (number, quantity, name, prices): a position
    // is counted in the carry-over of the page that shows its amount.
    double floor = from;
    const auto places = PlaceElements(*tmpl_, row.elements, ctx);
    for (size_t i = 0; i < places.size(); ++i) {
        if (!places[i].visible) continue;
        const Element& e = row.elements[i];
        if (from <= 0 && !e.stack && !e.beside)
            floor = std::max(floor, places[i].top + places[i].height);
        Span span{places[i].top, places[i].top + places[i].height, {}};
        for (double b : AtLine(row.elements[i].line,
                               [&] { return BreakPoints(*tmpl_, row.elements[i], ctx); }))
            span.breaks.push_back(span.top + b);
        candidates.push_back(span.top);
        candidates.push_back(span.bottom);
        candidates.insert(candidates.end(), span.breaks.begin(), span.breaks.end());
        spans.push_back(std::move(span));
    }
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (double c : candidates) {
        // A cut at or above `from` would make no progress, and one above `floor` would split the
        // fixed elements.
        if (c <= from + kTolerance || c < floor - kTolerance || c > limit + kTolerance) continue;
        const bool clean = std::all_of(spans.begin(), spans.end(), [c](const Span& s) {
            if (c <= s.top + kTolerance || c >= s.bottom - kTolerance) return true;
            return std::any_of(s.breaks.begin(), s.breaks.end(),
                               [c](double b) { return std::fabs(b - c) <= kTolerance; });
        });
        if (clean) return c;
    }
    return 0;
}

bool LaidOutDocument::PlaceFirstPart(const Row& row, const EvalContext& ctx, double height,
                                     double limit, std::shared_ptr<const ValueMap> sums,
                                     bool inTable, bool force) {
    // The gap before the row is spent on this page; cut offsets are measured from the row's top
    // below the gap.
    const double space = limit - y_ - row.gapBefore;
    double cut = CutPoint(row, ctx, 0, space);
    if (cut <= 0) {
        if (!force) return false;
        // Nothing can be cut cleanly (one picture taller than the page): the page takes what it
        // can hold and the rest goes on; painting stays inside the body.
        cut = std::max(space, 1.0);
    }
    pages_.back().rows.push_back(Placed{&row, y_ + row.gapBefore, fields_, sums, 0, cut});
    y_ += row.gapBefore + cut;
    // The pending height leaves out the gap, matching the cut offsets.
    pending_ = Pending{&row, fields_, std::move(sums), cut, height - row.gapBefore, inTable};
    return true;
}

bool LaidOutDocument::ContinuePending() {
    Pending& p = *pending_;
    const double limit = p.inTable ? TableLimit() : tmpl_->bottom;
    // Returning false here places nothing, so the caller opens a page before the rest goes on.
    if (y_ > freshY_ + kTolerance) return false;  // a rest always begins a page
    const double space = limit - y_;
    // The whole rest fits: it closes with to = height and pending ends.
    if (p.height - p.from <= space + kTolerance) {
        pages_.back().rows.push_back(Placed{p.row, y_, p.fields, p.sums, p.from, p.height});
        y_ += p.height - p.from;
        pending_.reset();
        return true;
    }
    const Scope ctx(variables_, p.fields.get(), p.sums.get(), PageCount(), 0, false);
    double cut = CutPoint(*p.row, ctx, p.from, p.from + space);
    // Forced cut as in PlaceFirstPart, so the rest shrinks on each page.
    if (cut <= 0) cut = p.from + std::max(space, 1.0);
    pages_.back().rows.push_back(Placed{p.row, y_, p.fields, p.sums, p.from, cut});
    y_ += cut - p.from;
    p.from = cut;
    return false;
}

// No space check: used only for rows before the table, headers and carry-over rows.
bool LaidOutDocument::Place(const Row& row) {
    auto sums = SumsSnapshot();
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    if (!Holds(row.condition, ctx, row.line)) return false;
    const double h = RowHeight(row, ctx);
    pages_.back().rows.push_back(Placed{&row, y_ + row.gapBefore, fields_, std::move(sums)});
    y_ += h;
    return true;
}

void LaidOutDocument::PlaceRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) Place(r);
}

void LaidOutDocument::NewPage(const ValueMap& fields) {
    // The old page is closed first: carry-bottom rows still see its page sums, which are reset
    // only below, and its last fields and sums stay for its bands.
    if (!pages_.empty()) {
        if (tableStarted_ && !tableDone_) PlaceRows(tmpl_->table.carryBottom);
        pages_.back().lastFields = fields_;
        pages_.back().sums = SumsSnapshot();
    }
    fields_ = std::make_shared<ValueMap>(fields);
    pages_.emplace_back();
    for (auto it = pageSums_.begin(); it != pageSums_.end(); ++it) it.value() = 0;
    y_ = BodyTop();
    pages_.back().bodyTop = y_;
    headerOnPage_ = false;
    // Rows before the table go only on the first page; a page inside an unfinished table opens
    // with header and carry-top rows.
    if (pages_.size() == 1) PlaceRows(tmpl_->before);
    if (tableStarted_ && !tableDone_) {
        PlaceRows(tmpl_->table.header);
        PlaceRows(tmpl_->table.carryTop);
        headerOnPage_ = true;
    }
    // freshY_ lies below those opening rows, so "fresh" means no record or after-row is on the
    // page yet.
    freshY_ = y_;
    // Kept now too, in case nothing more is placed on this page.
    pages_.back().lastFields = fields_;
    pages_.back().sums = SumsSnapshot();
}

LaidOutDocument::Fit LaidOutDocument::PlaceRecord(const ValueMap& fields) {
    if (pages_.empty()) NewPage(fields);
    // The passed fields are ignored here: the rest keeps the fields and sums it was cut with.
    if (pending_) {
        // The rest of a record cut at the foot of the last page.
        const bool done = ContinuePending();
        pages_.back().lastFields = fields_;
        pages_.back().sums = SumsSnapshot();
        return done ? Fit::Ok : Fit::PageFull;
    }
    fields_ = std::make_shared<ValueMap>(fields);
    // The record is counted in the sums it shows (a running total includes its own row).
    QHash<QString, double> newSums = sums_, newPageSums = pageSums_;
    QHash<QString, QString> newRestart = restartValues_;
    {
        const auto before = SumsSnapshot();
        // Sum conditions, groups and values see the sums before this record.
        const Scope ctx(variables_, fields_.get(), before.get(), PageCount(), 0, false);
        for (const SumDef& s : tmpl_->table.sums) {
            if (!Holds(s.condition, ctx, s.line)) continue;
            if (!s.restart.IsEmpty()) {
                const QString group =
                    AtLine(s.line, [&] { return s.restart.Evaluate(ctx).ToText(); });
                // A new group, or the first record this sum counts, resets both totals. Example: a
                // total of 50 for group "A" becomes 0 and then this record's value when "B"
                // arrives.
                if (!newRestart.contains(s.name) || newRestart.value(s.name) != group) {
                    newSums[s.name] = 0;
                    newPageSums[s.name] = 0;
                    newRestart[s.name] = group;
                }
            }
            const double v = AtLine(s.line, [&] { return s.value.Evaluate(ctx).ToNumber(); });
            newSums[s.name] += v;
            newPageSums[s.name] += v;
        }
    }
    std::swap(sums_, newSums);
    std::swap(pageSums_, newPageSums);
    std::swap(restartValues_, newRestart);
    auto notPrinted = [&] {  // the sums stay as they were
        std::swap(sums_, newSums);
        std::swap(pageSums_, newPageSums);
        std::swap(restartValues_, newRestart);
        return Fit::PageFull;
    };
    const auto sums = SumsSnapshot();
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    const Row* chosen = nullptr;
    for (const Row& r : tmpl_->table.records) {
        if (Holds(r.condition, ctx, r.line)) {
            chosen = &r;
            break;
        }
    }
    // No record row applies: the record stays counted but shows nothing.
    if (!chosen) return Fit::Ok;
    const double h = RowHeight(*chosen, ctx);
    // The header only takes room when it is not on this page yet.
    const double headerH = headerOnPage_ ? 0 : RowsHeight(tmpl_->table.header);
    const double limit = TableLimit();
    auto placeHeader = [&] {
        if (headerOnPage_) return;
        PlaceRows(tmpl_->table.header);
        headerOnPage_ = true;
        tableStarted_ = true;
    };
    if (y_ + headerH + h > limit + kTolerance) {
        // A record that a new page holds whole goes there; a taller one is cut here.
        const bool fresh = y_ <= freshY_ + kTolerance;
        // The body a following page offers, below its header and carry-top rows.
        const double freshSpace = limit - tmpl_->top - RowsHeight(tmpl_->table.header) -
                                  RowsHeight(tmpl_->table.carryTop);
        // Fits whole on a new page: nothing is placed and the sums are restored, so the record
        // placed again there is counted once.
        if (!fresh && h <= freshSpace + kTolerance) return notPrinted();
        // Not a line of it fits below what is on the page: all of it goes to the next page.
        if (!fresh && CutPoint(*chosen, ctx, 0, limit - y_ - headerH - chosen->gapBefore) <= 0)
            return notPrinted();
        placeHeader();
        PlaceFirstPart(*chosen, ctx, h, limit, sums, true, true);
        pages_.back().lastFields = fields_;
        pages_.back().sums = sums;
        // The cut record stays counted; its rest follows from the pending state.
        return Fit::PageFull;
    }
    placeHeader();
    pages_.back().rows.push_back(Placed{chosen, y_ + chosen->gapBefore, fields_, sums});
    y_ += h;
    pages_.back().lastFields = fields_;
    pages_.back().sums = sums;
    return Fit::Ok;
}

LaidOutDocument::Fit LaidOutDocument::PlaceRest(const ValueMap& fields) {
    if (pages_.empty()) NewPage(fields);
    // A table record's rest is finished before tableDone_ is set, so page breaks in between still
    // get carry-over rows and a header.
    if (pending_ && pending_->inTable && !ContinuePending()) return Fit::PageFull;
    fields_ = std::make_shared<ValueMap>(fields);
    tableDone_ = true;
    // Here only a cut after-row can be pending.
    if (pending_ && !ContinuePending()) return Fit::PageFull;
    while (afterIndex_ < tmpl_->after.size()) {
        const Row& row = tmpl_->after[afterIndex_];
        auto sums = SumsSnapshot();
        const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
        if (Holds(row.condition, ctx, row.line)) {
            const double h = RowHeight(row, ctx);
            if (y_ + h > tmpl_->bottom + kTolerance) {
                const bool fresh = y_ <= freshY_ + kTolerance;
                // A row that a whole page holds waits for the next page; afterIndex_ stays, so the
                // same row is tried again.
                if (!fresh && h <= tmpl_->bottom - tmpl_->top + kTolerance) return Fit::PageFull;
                // Cutting is forced only on a fresh page; otherwise no clean cut means trying
                // again on the next page.
                if (!PlaceFirstPart(row, ctx, h, tmpl_->bottom, std::move(sums), false, fresh))
                    return Fit::PageFull;
                // The first part is placed; the rest is pending, so the next call goes on with the
                // row after it.
                ++afterIndex_;
                return Fit::PageFull;
            }
            pages_.back().rows.push_back(
                Placed{&row, y_ + row.gapBefore, fields_, std::move(sums)});
            y_ += h;
        }
        ++afterIndex_;
    }
    pages_.back().lastFields = fields_;
    pages_.back().sums = SumsSnapshot();
    return Fit::Ok;
}

// Uses the same contexts as painting, but checks every band on every page whatever its page
// setting; errors leave with the element's line.
void LaidOutDocument::CheckBands() const {
    for (int index = 0; index < PageCount(); ++index) {
        const Page& page = pages_[size_t(index)];
        const bool last = index == PageCount() - 1;
        const Scope ctx(variables_, page.lastFields.get(), page.sums.get(), index + 1, PageCount(),
                        last);
        for (const Band& band : tmpl_->bands)
            if (Holds(band.condition, ctx, band.line)) {
                const auto places = PlaceElements(*tmpl_, band.elements, ctx);
                for (size_t i = 0; i < places.size(); ++i) {
                    const Element& e = band.elements[i];
                    if (places[i].visible) AtLine(e.line, [&] { return e.content.Evaluate(ctx); });
                }
            }
    }
}

void LaidOutDocument::PaintPage(QPainter& painter, int index, double dpiX, double dpiY) const {
    if (index < 0 || index >= PageCount()) return;
    const Page& page = pages_[size_t(index)];
    const int total = PageCount();
    const bool last = index == total - 1;
    painter.save();
    // Layout coordinates are in kDotsPerInch units; scaling maps them to the device resolution.
    painter.scale(dpiX / kDotsPerInch, dpiY / kDotsPerInch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Bands see the page's last fields and the sums at its end, with the final page total.
    const Scope bandCtx(variables_, page.lastFields.get(), page.sums.get(), index + 1, total, last);
    for (const Band& band : tmpl_->bands) {
        const bool onPage = band.pages == Band::Pages::All ||
                            (band.pages == Band::Pages::First && index == 0) ||
                            (band.pages == Band::Pages::Follow && index > 0) ||
                            (band.pages == Band::Pages::Last && last);
        if (!onPage || !SafeHolds(band.condition, bandCtx)) continue;
        const auto places = SafePlaces(*tmpl_, band.elements, bandCtx);
        for (size_t i = 0; i < places.size(); ++i) {
            const Element& e = band.elements[i];
            if (places[i].visible)
                SafePaint(painter, *tmpl_, e, bandCtx, QPointF(0, places[i].top - e.y));
        }
    }
    // The body never paints beyond its area, whatever a row holds.
    painter.setClipRect(QRectF(0, MmToDots(page.bodyTop), MmToDots(tmpl_->pageWidth),
                               MmToDots(tmpl_->bottom - page.bodyTop)));
    for (const Placed& p : page.rows) {
        const Scope ctx(variables_, p.fields.get(), p.sums.get(), index + 1, total, last);
        const auto places = SafePlaces(*tmpl_, p.row->elements, ctx);
        // A cut row is clipped to its slice and drawn so that offset `from` of the row lands at
        // p.y.
        const bool part = p.from > 0 || p.to < kWhole;
        if (part) {
            painter.save();
            painter.setClipRect(
                QRectF(0, MmToDots(p.y), MmToDots(tmpl_->pageWidth), MmToDots(p.to - p.from)),
                Qt::IntersectClip);
        }
        for (size_t i = 0; i < places.size(); ++i) {
            const Element& e = p.row->elements[i];
            if (!places[i].visible) continue;
            const double top = places[i].top, bottom = top + places[i].height;
            // An element belongs to the part where it begins, a text's lines each to theirs.
            if (top >= p.to - kTolerance ||
                (bottom <= p.from + kTolerance && top < p.from - kTolerance))
                continue;
            // Example: part 40–90 at p.y 30, element top 50: drawn at 30 − 40 + 50 = 40 with
            // window −10 to 40.
            const Window window = part ? Window{p.from - top, p.to - top} : Window{};
            SafePaint(painter, *tmpl_, e, ctx, QPointF(0, p.y - p.from + top - e.y), window);
        }
        if (part) painter.restore();
    }
    painter.restore();
}

QImage LaidOutDocument::RenderPage(int index, double dpi) const {
    // Millimetres to pixels: 210 mm at 150 dpi gives qRound(1240.2) = 1240.
    const QSize size(qRound(tmpl_->pageWidth / 25.4 * dpi), qRound(tmpl_->pageHeight / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Images store resolution per metre: dpi / 0.0254.
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter painter(&image);
    PaintPage(painter, index, dpi, dpi);
    return image;
}

void LaidOutDocument::PaintAll(QPagedPaintDevice& device) const {
    // The page size comes from the template, with zero margins.
    device.setPageLayout(
        QPageLayout(QPageSize(QSizeF(tmpl_->pageWidth, tmpl_->pageHeight), QPageSize::Millimeter),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&device);
    // Printers keep an unprintable margin; full-page coordinates start at the paper's corner.
    const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    painter.translate(paper.topLeft() - paint.topLeft());
    for (int i = 0; i < PageCount(); ++i) {
        // The device starts on its first page; each further one is opened before painting.
        if (i > 0) device.newPage();
        PaintPage(painter, i, device.logicalDpiX(), device.logicalDpiY());
    }
}

bool LaidOutDocument::WritePdf(const QString& path, const QString& title, const QString& author,
                               QString* error) const {
    const QDateTime created = QDateTime::currentDateTimeUtc();
    {
        QPdfWriter writer(path);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        // With the writer's resolution equal to kDotsPerInch, PaintPage scales by 1.
        writer.setResolution(int(kDotsPerInch));
        writer.setTitle(title);
        writer.setCreator(author);
        writer.setDocumentXmpMetadata(PdfXmp(title, author, created));
        PaintAll(writer);
    }
    QFile check(path);
    // A missing or empty file means writing failed; the error text is German like the templates.
    if (!check.exists() || check.size() == 0) {
        if (error)
            *error = QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path);
        return false;
    }
    // The same `created` time as in the XMP metadata is passed on.
    return AppendPdfInfo(path, title, author, created, error);
}

}  // namespace quorvin::report
