#pragma once

#include <QByteArray>

#include "einvoice/einvoice_document.h"

namespace quorvin::einvoice {

// The document as UN/CEFACT Cross Industry Invoice (D16B), UTF-8, for XRechnung 3.0 or the
// Factur-X / ZUGFeRD EN 16931 profile. Call MissingItems first: this writes what it is given.
QByteArray WriteCii(const Document& doc, Form form);

}  // namespace quorvin::einvoice
