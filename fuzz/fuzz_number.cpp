// The German number parser with what the program does next with a typed amount: round it and
// write it back. Anything the parser accepts must survive the round trip.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/money.h"
#include "common/text_utils.h"

using namespace quorvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<double> value = ParseGermanNumber(text);
    if (!value) return 0;
    const double v = *value;
    const QString amount = FormatAmount(v);
    (void)FormatMoney(v);
    (void)DecimalRound(2, 1, v);
    (void)RoundTo(2, v);
    if (!std::isfinite(v)) return 0;
    // What the program writes it reads again, to the 15 digits it writes.
    const std::optional<double> again = ParseGermanNumber(FormatGeneral(v));
    if (!again || std::fabs(*again - v) > std::fabs(v) * 1e-14) std::abort();
    if (!ParseGermanNumber(amount)) std::abort();
    return 0;
}
