#include "reportengine/laid_out_document.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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

bool Holds(const Expression& condition, const EvalContext& ctx) {
    return condition.IsEmpty() || condition.Evaluate(ctx).ToBool();
}

// Names are checked before a job prints, so evaluating cannot fail for want of a name; should an
// element still fail while painting (the preview repaints long after the job), it is left out
// rather than taking the program down.
std::vector<ElementPlace> SafePlaces(const ReportTemplate& tmpl,
                                     const std::vector<Element>& elements, const EvalContext& ctx) {
    try {
        return PlaceElements(tmpl, elements, ctx);
    } catch (const ExpressionError&) {
        return std::vector<ElementPlace>(elements.size());
    }
}

bool SafeHolds(const Expression& condition, const EvalContext& ctx) {
    try {
        return Holds(condition, ctx);
    } catch (const ExpressionError&) {
        return false;
    }
}

void SafePaint(QPainter& painter, const ReportTemplate& tmpl, const Element& e,
               const EvalContext& ctx, QPointF origin) {
    try {
        PaintElement(painter, tmpl, e, ctx, origin);
    } catch (const ExpressionError&) {
    }
}

}  // namespace

LaidOutDocument::LaidOutDocument(std::shared_ptr<const ReportTemplate> tmpl, ValueMap variables)
    : tmpl_(std::move(tmpl)), variables_(std::move(variables)) {
    for (const SumDef& s : tmpl_->table.sums) sums_.insert(s.name, 0.0);
}

std::shared_ptr<const ValueMap> LaidOutDocument::SumsSnapshot() const {
    auto map = std::make_shared<ValueMap>();
    for (const SumDef& s : tmpl_->table.sums)
        map->insert(s.name,
                    Value::Number(s.perPage ? pageSums_.value(s.name) : sums_.value(s.name)));
    return map;
}

double LaidOutDocument::BodyTop() const {
    return pages_.size() <= 1 ? tmpl_->firstTop : tmpl_->top;
}

double LaidOutDocument::RowHeight(const Row& row, const EvalContext& ctx) const {
    if (row.height > 0) return row.gapBefore + row.height;
    double h = 0;
    for (const ElementPlace& p : PlaceElements(*tmpl_, row.elements, ctx))
        if (p.visible) h = std::max(h, p.top + p.height);
    return row.gapBefore + h;
}

double LaidOutDocument::RowsHeight(const std::vector<Row>& rows) const {
    const auto sums = SumsSnapshot();
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    double h = 0;
    for (const Row& r : rows)
        if (Holds(r.condition, ctx)) h += RowHeight(r, ctx);
    return h;
}

bool LaidOutDocument::Place(const Row& row) {
    auto sums = SumsSnapshot();
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    if (!Holds(row.condition, ctx)) return false;
    const double h = RowHeight(row, ctx);
    pages_.back().rows.push_back(Placed{&row, y_ + row.gapBefore, fields_, std::move(sums)});
    y_ += h;
    return true;
}

void LaidOutDocument::PlaceRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) Place(r);
}

void LaidOutDocument::NewPage(const ValueMap& fields) {
    if (!pages_.empty()) {
        if (tableStarted_ && !tableDone_) PlaceRows(tmpl_->table.carryBottom);
        pages_.back().lastFields = fields_;
        pages_.back().sums = SumsSnapshot();
    }
    fields_ = std::make_shared<ValueMap>(fields);
    pages_.emplace_back();
    for (auto it = pageSums_.begin(); it != pageSums_.end(); ++it) it.value() = 0;
    y_ = BodyTop();
    headerOnPage_ = false;
    if (pages_.size() == 1) PlaceRows(tmpl_->before);
    if (tableStarted_ && !tableDone_) {
        PlaceRows(tmpl_->table.header);
        PlaceRows(tmpl_->table.carryTop);
        headerOnPage_ = true;
    }
    freshY_ = y_;
    pages_.back().lastFields = fields_;
    pages_.back().sums = SumsSnapshot();
}

LaidOutDocument::Fit LaidOutDocument::PlaceRecord(const ValueMap& fields) {
    if (pages_.empty()) NewPage(fields);
    fields_ = std::make_shared<ValueMap>(fields);
    // The record is counted in the sums it shows (a running total includes its own row).
    QHash<QString, double> newSums = sums_, newPageSums = pageSums_;
    {
        const auto before = SumsSnapshot();
        const Scope ctx(variables_, fields_.get(), before.get(), PageCount(), 0, false);
        for (const SumDef& s : tmpl_->table.sums) {
            if (!Holds(s.condition, ctx)) continue;
            const double v = s.value.Evaluate(ctx).ToNumber();
            newSums[s.name] += v;
            newPageSums[s.name] += v;
        }
    }
    std::swap(sums_, newSums);
    std::swap(pageSums_, newPageSums);
    const auto sums = SumsSnapshot();
    const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
    const Row* chosen = nullptr;
    for (const Row& r : tmpl_->table.records) {
        if (Holds(r.condition, ctx)) {
            chosen = &r;
            break;
        }
    }
    const double h = chosen ? RowHeight(*chosen, ctx) : 0;
    const double headerH = headerOnPage_ ? 0 : RowsHeight(tmpl_->table.header);
    const double reserve = RowsHeight(tmpl_->table.carryBottom);
    if (chosen && y_ + headerH + h > tmpl_->bottom - reserve && y_ > freshY_ + 0.01) {
        std::swap(sums_, newSums);  // not printed: the sums stay as they were
        std::swap(pageSums_, newPageSums);
        return Fit::PageFull;
    }
    if (!chosen) return Fit::Ok;
    if (!headerOnPage_) {
        PlaceRows(tmpl_->table.header);
        headerOnPage_ = true;
        tableStarted_ = true;
    }
    pages_.back().rows.push_back(Placed{chosen, y_ + chosen->gapBefore, fields_, sums});
    y_ += h;
    pages_.back().lastFields = fields_;
    pages_.back().sums = sums;
    return Fit::Ok;
}

LaidOutDocument::Fit LaidOutDocument::PlaceRest(const ValueMap& fields) {
    if (pages_.empty()) NewPage(fields);
    fields_ = std::make_shared<ValueMap>(fields);
    tableDone_ = true;
    while (afterIndex_ < tmpl_->after.size()) {
        const Row& row = tmpl_->after[afterIndex_];
        auto sums = SumsSnapshot();
        const Scope ctx(variables_, fields_.get(), sums.get(), PageCount(), 0, false);
        if (Holds(row.condition, ctx)) {
            const double h = RowHeight(row, ctx);
            if (y_ + h > tmpl_->bottom && y_ > freshY_ + 0.01) return Fit::PageFull;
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

void LaidOutDocument::PaintPage(QPainter& painter, int index, double dpiX, double dpiY) const {
    if (index < 0 || index >= PageCount()) return;
    const Page& page = pages_[size_t(index)];
    const int total = PageCount();
    const bool last = index == total - 1;
    painter.save();
    painter.scale(dpiX / kDotsPerInch, dpiY / kDotsPerInch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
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
    for (const Placed& p : page.rows) {
        const Scope ctx(variables_, p.fields.get(), p.sums.get(), index + 1, total, last);
        const auto places = SafePlaces(*tmpl_, p.row->elements, ctx);
        for (size_t i = 0; i < places.size(); ++i) {
            const Element& e = p.row->elements[i];
            if (places[i].visible)
                SafePaint(painter, *tmpl_, e, ctx, QPointF(0, p.y + places[i].top - e.y));
        }
    }
    painter.restore();
}

QImage LaidOutDocument::RenderPage(int index, double dpi) const {
    const QSize size(qRound(tmpl_->pageWidth / 25.4 * dpi), qRound(tmpl_->pageHeight / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter painter(&image);
    PaintPage(painter, index, dpi, dpi);
    return image;
}

void LaidOutDocument::PaintAll(QPagedPaintDevice& device) const {
    device.setPageLayout(
        QPageLayout(QPageSize(QSizeF(tmpl_->pageWidth, tmpl_->pageHeight), QPageSize::Millimeter),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&device);
    // Printers keep an unprintable margin; full-page coordinates start at the paper's corner.
    const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    painter.translate(paper.topLeft() - paint.topLeft());
    for (int i = 0; i < PageCount(); ++i) {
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
        writer.setResolution(int(kDotsPerInch));
        writer.setTitle(title);
        writer.setCreator(author);
        writer.setDocumentXmpMetadata(PdfXmp(title, author, created));
        PaintAll(writer);
    }
    QFile check(path);
    if (!check.exists() || check.size() == 0) {
        if (error)
            *error = QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path);
        return false;
    }
    return AppendPdfInfo(path, title, author, created, error);
}

}  // namespace quorvin::report
