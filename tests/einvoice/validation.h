#pragma once

#include <QString>
#include <QStringList>

namespace quorvin::test {

// The official schema and rule check of ../shared/einvoice on a CII file.
//
// For Factur-X its `validate` script reports the schema only: the Factur-X rules mark their
// failed asserts without the `flag` attribute that the script looks for, so no rule failure ever
// shows. The Factur-X rules and the EN 16931 rules are therefore also run here directly, and
// every failed assert of either counts. The kit lacks the Factur-X code list file, so the
// Factur-X asserts that look values up in it cannot be decided; they are listed, not counted
// (the EN 16931 rules check the same code lists).
struct Validation {
    bool passed = false;
    QString report;         // what the script printed, then the failed asserts found here
    QStringList errors;     // "rules: id text"
    QStringList undecided;  // Factur-X code-list asserts the kit cannot decide
};
Validation ValidateEInvoice(const QString& xmlFile, const QString& profile);

}  // namespace quorvin::test
