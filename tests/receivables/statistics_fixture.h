#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "test_folder.h"

namespace quorvin::test {

struct Position {
    QString name;
    double quantity = 1;
    double total = 0;
};

// An invoice with the rows its booking writes: the invoice, its VAT summary, its journal row and
// its statistics rows (left out when `cancelledAfterBooking`, as the cancellation deletes them).
struct BookedInvoice {
    QString date;  // r1 as stored, "2024-03-01"
    int state = 0;
    double gross = 0;
    QString booking;  // zahlungseingang
    QString recipient = QStringLiteral("Muster GmbH\nHauptstraße 1\n12345 Berlin");
    QString customerNumber = QStringLiteral("10001");
    double net = 0, vat1 = 0, vat2 = 0, fees = 0;
    QList<double> rates{19};
    std::vector<Position> positions;
    bool cancelledAfterBooking = false;
    int journalState = -1;  // the invoice state unless set
};

// Writes the invoice and returns its key; numbers count up from 1000.
qint64 AddBooked(CompanyFile& file, const BookedInvoice& invoice);

// The records of a ";"-separated file as a spreadsheet program reads them: byte-order mark
// required, CR LF line ends required, quoted fields with doubled quotes.
std::vector<QStringList> ReadCsv(const QString& path);

// The text of a PDF file as pdftotext reads it (layout kept).
// A German number text ("1234,5", "19 €", " 7") as a number.
double GermanNumber(QString text);

}  // namespace quorvin::test
