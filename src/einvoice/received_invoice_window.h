#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace quorvin {
struct AppContext;
}

namespace quorvin::einvoice {

// "E-Rechnung anzeigen": a received XRechnung or ZUGFeRD / Factur-X file (CII or UBL XML, or a
// PDF with the XML inside) shown readably, with whether its sums add up.
class Terechnung_anzeigen : public QDialog {
    Q_OBJECT
  public:
    explicit Terechnung_anzeigen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads and shows the file; false (the user has been told why) when it is no e-invoice.
    bool ShowFile(const QString& path);
    QString ShownText() const;
    QString SumState() const;

  private:
    void OpenFile();

    AppContext& ctx_;
    QLabel* file_ = nullptr;
    QLabel* sums_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace quorvin::einvoice
