#pragma once

#include <QFont>
#include <QPointF>
#include <vector>

#include "reportengine/expression.h"
#include "reportengine/report_template.h"

class QPainter;
class QPaintDevice;

namespace quorvin::report {

// Layout and painting share one coordinate system: dots of 1/1200 inch, so that measuring and
// painting agree on every device (the painter is scaled to the device's resolution).
constexpr double kDotsPerInch = 1200.0;
inline double MmToDots(double mm) { return mm * kDotsPerInch / 25.4; }
inline double DotsToMm(double dots) { return dots * 25.4 / kDotsPerInch; }

// A paint device of kDotsPerInch for measuring rich text whose sizes are given in points.
QPaintDevice* MeasureDevice();

QFont MakeFont(const ReportTemplate& tmpl, const Element& e);

// True when the element's condition holds (an empty condition always holds).
bool Visible(const Element& e, const EvalContext& ctx);
// Height in mm: the given height, or that of the content wrapped to the element's width.
double ElementHeight(const ReportTemplate& tmpl, const Element& e, const EvalContext& ctx);
struct ElementPlace {
    bool visible = false;
    double top = 0;     // mm from the row's (or page's) top
    double height = 0;  // mm
};
// Where each element of a row goes: stacked elements start below the visible elements before them.
std::vector<ElementPlace> PlaceElements(const ReportTemplate& tmpl,
                                        const std::vector<Element>& elements,
                                        const EvalContext& ctx);

// The part of an element shown where a row is split over pages, in mm from the element's top:
// the lines that begin inside it.
struct Window {
    double from = -1e9;
    double to = 1e9;
};

// Paints the element with its top-left corner relative to `originMm`.
void PaintElement(QPainter& painter, const ReportTemplate& tmpl, const Element& e,
                  const EvalContext& ctx, QPointF originMm, Window window = {});

// Where the element may be cut between two of its lines, in mm from its top (ascending); empty
// for elements that cannot be cut (pictures, codes, boxes, a single line of text).
std::vector<double> BreakPoints(const ReportTemplate& tmpl, const Element& e,
                                const EvalContext& ctx);

}  // namespace quorvin::report
