#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/app_context.h"
#include "fake_ui.h"
#include "invoicing/document_printing.h"
#include "test_folder.h"

namespace quorvin::test {

struct PositionInput {
    QString name = QStringLiteral("Beratung");
    double quantity = 1;
    double price = 100;
    QString rate = QStringLiteral("19");  // empty: a text row
    QString description;
    int group = 1;
    double discount = 0;
    QString articleNumber;
    QDate date;
};

struct InvoiceInput {
    int rn = 17;
    QDate date = QDate(2024, 3, 5);
    qint64 customer = 0;
    std::vector<PositionInput> positions;
    double discount = 0;
    bool locked = false;       // small business or subcontractor: no VAT
    bool grossPrices = false;  // prices include VAT
    bool euDelivery = false;
    int state = 0;
    double credit = 0;
    QString paymentTerm = QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.");
    QString opening = QStringLiteral("vielen Dank für Ihren Auftrag. Wir berechnen Ihnen:");
    QString closing = QStringLiteral("Wir freuen uns auf die weitere Zusammenarbeit.");
};

// A company file with the own address, bank data, a logo and the means to book invoices as the
// booking writes them (rows, positions, VAT summary), plus a document printer on it.
class InvoiceWorld {
  public:
    InvoiceWorld();

    CompanyFile& file() { return file_; }
    FakeUi& ui() { return ui_; }
    AppContext& ctx() { return ctx_; }
    invoicing::DocumentPrinter& printer() { return *printer_; }

    void SetSender(const QVariantMap& adresse, const QVariantMap& bank = {});
    void SetSecondBank(const QString& account, const QString& code);
    void Setting(const QString& section, const QString& key, const QString& value);
    qint64 AddCustomer(const QVariantMap& columns = {});
    qint64 AddInvoice(InvoiceInput inv);
    void WriteLogo();

  private:
    CompanyFile file_;
    FakeUi ui_;
    AppContext ctx_;
    std::unique_ptr<invoicing::DocumentPrinter> printer_;
};

struct PreviewResult {
    bool shown = false;
    int pages = 0;
    QString pageLabel;  // "Seite 1 von 3"
    QString previewFile;
    QImage picture;  // the window as the user saw it
};
// Runs `print` while waiting for the preview window: saves what it shows as PDF under `pdfPath`,
// notes what it showed, and closes it.
bool WithPreview(const std::function<bool()>& print, const QString& pdfPath, PreviewResult* seen);

// The text of a PDF as pdftotext gives it (layout kept).
// A page of a PDF as PNG (pdftoppm); the path of the picture.
QString PdfPagePng(const QString& pdf, int page, int dpi, const QString& outBase);
int PdfPages(const QString& path);
QString PdfInfo(const QString& path);

}  // namespace quorvin::test
