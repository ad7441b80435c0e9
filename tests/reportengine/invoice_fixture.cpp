/*
 * Builds a complete company file for printing tests and offers helpers that inspect printed PDFs.
 * `InvoiceWorld` fills in the sender's address and bank rows and books customers and invoices.
 * Each invoice is written the way a booking does it: header row, position rows, a per-rate VAT
 * summary, then the amount due. A `DocumentPrinter` is created on the same context. `WithPreview`
 * answers the modal preview window from a timer, and the `Pdf*` helpers run poppler command-line
 * tools and return their output.
 */
#include "invoice_fixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSqlQuery>
#include <QTimer>
#include <map>

#include "common/money.h"
#include "reportengine/preview_window.h"

namespace quorvin::test {

// `ctx_` is built from `file_` and `ui_`, which is only valid because those members are declared
// before it. `printer_` is created last, on the finished context.
InvoiceWorld::InvoiceWorld()
    : ctx_{file_.db(), file_.settings(), file_.home().folder(), ui_, nullptr} {
    printer_ = std::make_unique<invoicing::DocumentPrinter>(ctx_);
    // Default sender data. Tests override single columns through `SetSender`, and keys they leave
    // out keep these values.
    SetSender({{QStringLiteral("a1"), QStringLiteral("Holzwerk Brandt GmbH")},
               {QStringLiteral("a2"), QStringLiteral("Jana")},
               {QStringLiteral("a3"), QStringLiteral("Brandt")},
               {QStringLiteral("a4"), QStringLiteral("Lindenallee 12")},
               {QStringLiteral("a5"), QStringLiteral("04109 Leipzig")},
               {QStringLiteral("a6"), QStringLiteral("0341 555123")},
               {QStringLiteral("a7"), QStringLiteral("0341 555124")},
               {QStringLiteral("a8"), QStringLiteral("info@holzwerk-brandt.de")},
               {QStringLiteral("a9"), QStringLiteral("www.holzwerk-brandt.de")},
               {QStringLiteral("a10"), QStringLiteral("231/456/78901")},
               {QStringLiteral("ust"), QStringLiteral("DE123456789")},
               {QStringLiteral("land"), QStringLiteral("Deutschland")},
               {QStringLiteral("frei"),
                QStringLiteral("Geschäftsführerin: Jana Brandt, Amtsgericht Leipzig HRB 12345")}},
              {{QStringLiteral("b1"), QStringLiteral("1234567")},
               {QStringLiteral("b2"), QStringLiteral("86055592")},
               {QStringLiteral("b3"), QStringLiteral("Sparkasse Leipzig")},
               {QStringLiteral("b4"), QStringLiteral("DE89370400440532013000")},
               {QStringLiteral("b5"), QStringLiteral("WELADE8LXXX")}});
}

// Issues one UPDATE per map key against row id 1. Columns not in the map are untouched, and an
// empty map changes nothing. The key is spliced in as a bracketed column name, while the value is
// bound.
void InvoiceWorld::SetSender(const QVariantMap& adresse, const QVariantMap& bank) {
    auto update = [&](const QString& table, const QVariantMap& cols) {
        for (auto it = cols.begin(); it != cols.end(); ++it)
            file_.db().Execute(
                QStringLiteral("UPDATE %1 SET [%2] = :v WHERE id = 1").arg(table, it.key()),
                {{QStringLiteral(":v"), it.value()}});
    };
    update(QStringLiteral("adresse"), adresse);
    update(QStringLiteral("bank"), bank);
}

// Passes an empty address map, so only the bank row changes.
void InvoiceWorld::SetSecondBank(const QString& account, const QString& code) {
    SetSender({}, {{QStringLiteral("b6"), account},
                   {QStringLiteral("b7"), code},
                   {QStringLiteral("b8"), QStringLiteral("Volksbank Leipzig")},
                   {QStringLiteral("b9"), QStringLiteral("DE02860965610000012345")},
                   {QStringLiteral("b10"), QStringLiteral("GENODEF1LVB")}});
}

void InvoiceWorld::Setting(const QString& section, const QString& key, const QString& value) {
    file_.settings().WriteSetting(section, key, value);
}

// `insert` replaces a default with the caller's value for the same key, and keys without a default
// are added.
qint64 InvoiceWorld::AddCustomer(const QVariantMap& columns) {
    QVariantMap c{{QStringLiteral("k1"), QStringLiteral("10023")},
                  {QStringLiteral("k2"), QStringLiteral("Herr")},
                  {QStringLiteral("k3"), QStringLiteral("Meier Bau KG")},
                  {QStringLiteral("k4"), QStringLiteral("Meier")},
                  {QStringLiteral("k5"), QStringLiteral("Am Markt 3")},
                  {QStringLiteral("PLZ"), QStringLiteral("01067")},
                  {QStringLiteral("k6"), QStringLiteral("Dresden")},
                  {QStringLiteral("k7"), QStringLiteral("Deutschland")},
                  {QStringLiteral("frei"), QString()}};
    for (auto it = columns.begin(); it != columns.end(); ++it) c.insert(it.key(), it.value());
    return file_.AddCustomer(c);
}

// A zero customer means no customer was given, so a default one is booked first. The payment term
// and the opening and closing texts get their own rows, whose ids the header row references.
qint64 InvoiceWorld::AddInvoice(InvoiceInput inv) {
    if (inv.customer == 0) inv.customer = AddCustomer();
    const qint64 term = file_.Insert(QStringLiteral("zahl_bedingungen"),
                                     {{QStringLiteral("bedingung"), inv.paymentTerm}});
    const qint64 before = file_.Insert(QStringLiteral("RG_TEXTE_VOR"),
                                       {{QStringLiteral("Beschr"), QStringLiteral("Standard")},
                                        {QStringLiteral("Inhalt"), inv.opening}});
    const qint64 after = file_.Insert(QStringLiteral("RG_TEXTE"),
                                      {{QStringLiteral("Beschr"), QStringLiteral("Standard")},
                                       {QStringLiteral("Inhalt"), inv.closing}});
    const qint64 key = file_.Insert(QStringLiteral("rechnungen"),
                                    {{QStringLiteral("rn"), inv.rn},
                                     {QStringLiteral("kunde"), inv.customer},
                                     {QStringLiteral("r1"), inv.date},
                                     {QStringLiteral("r3"), QStringLiteral("Meier Bau KG - Meier")},
                                     {QStringLiteral("r4"), inv.state},
                                     {QStringLiteral("r6"), inv.date.addDays(14)},
                                     {QStringLiteral("r7"), 0},
                                     {QStringLiteral("teil"), 0.0},
                                     {QStringLiteral("mahn"), 0.0},
                                     {QStringLiteral("rabatt"), inv.discount},
                                     {QStringLiteral("zahlung_ID"), term},
                                     {QStringLiteral("text_vor_id"), before},
                                     {QStringLiteral("text_nach_id"), after},
                                     {QStringLiteral("EU_Lieferung"), inv.euDelivery ? 1 : 0},
                                     {QStringLiteral("ANGKEY"), 0},
                                     {QStringLiteral("gutschrift"), 0},
                                     {QStringLiteral("skonto"), 0}});
    // A `std::map` keeps rates in ascending order, so Satz1 to Satz3 receive the lowest three
    // rates.
    std::map<double, double> perRate;
    double sum = 0;
    int number = 0;
    for (const PositionInput& p : inv.positions) {
        QVariantMap row{{QStringLiteral("RGID"), key},
                        {QStringLiteral("RGNR"), inv.rn},
                        {QStringLiteral("Art_Beschr"), p.description},
                        {QStringLiteral("Art_Gruppe"), p.group}};
        // An empty rate marks a text row: only the name and position 0 are written, and `number`
        // is not advanced, so text rows never consume a position number.
        if (!p.rate.isEmpty()) {
            // Applies the position discount to the unit price, then multiplies by quantity,
            // passing each step through `AmountValue`. Example: price 100 with discount 10 gives
            // 100 - 1 * 10 = 90; quantity 2 gives 180.
            const double total =
                AmountValue(p.quantity * AmountValue(p.price - p.price / 100 * p.discount));
            row.insert({{QStringLiteral("Art_Nr"), p.articleNumber},
                        {QStringLiteral("Art_Name"), p.name},
                        {QStringLiteral("Art_Datum"),
                         p.date.isValid() ? QVariant(p.date) : QVariant(inv.date)},
                        {QStringLiteral("Art_Menge"), p.quantity},
                        {QStringLiteral("Art_Einzelpreis"), p.price},
                        {QStringLiteral("Art_Steuersatz"), p.rate.toDouble()},
                        {QStringLiteral("Art_Rabatt"), p.discount},
                        {QStringLiteral("Art_Gesamt"), total},
                        {QStringLiteral("Art_Max"), 0},
                        {QStringLiteral("Art_Position"), ++number}});
            perRate[p.rate.toDouble()] += total;
            sum += total;
        } else {
            row.insert(QStringLiteral("Art_Name"), p.name);
            row.insert(QStringLiteral("Art_Position"), 0);
        }
        file_.Insert(QStringLiteral("rechnungen_artikel"), row);
    }
    // The summary row stores the invoice number as a string, unlike the position rows.
    QVariantMap vat{{QStringLiteral("RGID"), key},
                    {QStringLiteral("RGNR"), QString::number(inv.rn)}};
    double vatTotal = 0;
    int k = 0;
    // Only three rates fit the summary: a fourth rate is left out here but still counts in `sum`.
    // The invoice discount is taken off each rate's net before the VAT is computed.
    for (auto [rate, net] : perRate) {
        if (++k > 3) break;
        net -= net / 100 * inv.discount;
        // Net 100 at 19 gives 19 added on top. With gross prices the VAT is extracted instead: 119
        // at 19 gives 19 * 119 / 119 = 19. For locked invoices the net itself is stored and no VAT
        // is added.
        const double v = inv.locked        ? net
                         : inv.grossPrices ? rate * (net / (100 + rate))
                                           : rate * (net / 100);
        if (!inv.locked) vatTotal += AmountValue(v);
        vat.insert(QStringLiteral("Satz%1").arg(k), rate);
        vat.insert(QStringLiteral("Satz%1_Betrag").arg(k), AmountValue(v));
    }
    file_.Insert(QStringLiteral("rechnungen_betraege"), vat);
    // The invoice discount applies to the total as well. Gross and locked totals already form the
    // amount due; otherwise VAT is added. With one default position the amount due is 100 + 19 =
    // 119.
    sum -= sum / 100 * inv.discount;
    const double due = AmountValue(inv.grossPrices || inv.locked ? sum : sum + vatTotal);
    double r5 = due, konto = 0;
    // Credit is capped at the amount due, and the capped part goes to `konto`. Example: credit 50
    // on 119 gives konto 50 and r5 69; credit 200 gives konto 119 and r5 0.
    if (inv.credit > 0) {
        konto = std::min(inv.credit, due);
        r5 = due - konto;
    }
    // Written last because the amount due is known only after all positions are booked.
    file_.db().Execute(
        QStringLiteral("UPDATE rechnungen SET r5 = :r5, konto = :k WHERE id = :id"),
        {{QStringLiteral(":r5"), r5}, {QStringLiteral(":k"), konto}, {QStringLiteral(":id"), key}});
    return key;
}

// Draws a 600x300 picture and stores it as `data/Firmenlogo.jpg` under the file's home folder. The
// painter is ended before saving so the drawing is complete.
void InvoiceWorld::WriteLogo() {
    QImage logo(600, 300, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x6b, 0x3f));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(20, 40, 220, 220));
    p.setPen(QColor(0x2e, 0x6b, 0x3f));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(90);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(260, 60, 340, 180), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("HOLZ\nWERK"));
    p.end();
    logo.save(file_.home().Path(QStringLiteral("data/Firmenlogo.jpg")), "JPG", 90);
}

// The timer only fires while `print` runs an event loop, as a modal preview does. It checks every
// 20 ms for a visible `PreviewWindow`, records what the window shows, saves it to `pdfPath` and
// accepts it, which lets `print` return. If no preview appears, `seen->shown` stays false and only
// `print`'s result is returned.
bool WithPreview(const std::function<bool()>& print, const QString& pdfPath, PreviewResult* seen) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<report::PreviewWindow*>(w);
            if (!preview || !preview->isVisible()) continue;
            timer.stop();
            seen->shown = true;
            seen->picture = preview->grab().toImage();
            // If several labels start with "Seite ", the last one found wins.
            for (QLabel* label : preview->findChildren<QLabel*>())
                if (label->text().startsWith(QLatin1String("Seite ")))
                    seen->pageLabel = label->text();
            seen->pages = preview->PageCount();
            seen->previewFile = preview->PdfFile();
            preview->SaveAs(pdfPath);
            preview->accept();
            return;
        }
    });
    timer.start();
    return print();
}

namespace {
// Waits up to 60 s and returns standard output only. A tool that fails to start gives an empty
// string.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

// With `-singlefile`, pdftoppm writes exactly `outBase.png`. That path is returned whether or not
// the tool succeeded.
QString PdfPagePng(const QString& pdf, int page, int dpi, const QString& outBase) {
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-singlefile"), pdf, outBase});
    return outBase + QStringLiteral(".png");
}

QString PdfInfo(const QString& path) { return Run(QStringLiteral("pdfinfo"), {path}); }

// Reads the number after "Pages:". Without that line, for example when pdfinfo fails, it returns
// -1.
int PdfPages(const QString& path) {
    for (const QString& line : PdfInfo(path).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

}  // namespace quorvin::test
