#pragma once

#include <QString>
#include <QStringList>

namespace quorvin {
class ProgramFolder;
class Settings;
}  // namespace quorvin

namespace quorvin::einvoice {

// `quorvin einvoice NUMMER --form xrechnung|zugferd --output DATEI [--credit-note]`: writes the
// e-invoice of a booked invoice (or credit note) of the active company without a window. `line`
// is what the command prints: the file written, or the German reason. Exit status 0 when written,
// 1 when the rules lack an item or the file cannot be made, 2 on a wrong call, 3 when the files
// are locked, 4 when there is no such company file or document.
int RunEInvoiceCommand(const QStringList& args, const ProgramFolder& folder,
                       const Settings& settings, QString& line);
int CommandLineEInvoiceMain(const QStringList& args);

}  // namespace quorvin::einvoice
