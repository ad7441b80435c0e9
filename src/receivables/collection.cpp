/*
 * Builds, reads and writes the semicolon-separated collection file in Windows-1252, keeps the
 * claim states of the inkasso table, and offers an editable table model over the file's records.
 * ExportCollectionClaims reads every claim with state "0" and turns each one into a record through
 * CollectionRecord. That record's debtor comes from the invoice's customer, or else from r3 cut
 * apart by DebtorAddressLines and DebtorFromLines. The export writes the file with
 * WriteCollectionFile and only then sets those claims to "1" in the same transaction.
 * ReadCollectionFile parses the file back with quote handling and brings each record to
 * kCollectionFieldCount entries, which CollectionTableModel relies on when it indexes fields. The
 * portal password goes through the protected store of Settings.
 */
#include "receivables/collection.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <stdexcept>

#include "common/secret_box.h"
#include "common/settings.h"
#include "common/table_export.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::receivables {

namespace {

// Line end of the file format; CsvLine output gets it appended, never a lone "\n".
const QString kCrLf = QStringLiteral("\r\n");

// Cuts to at most count characters; a shorter text is returned whole, so the 20 and 30 limits
// below never pad.
QString Left(const QString& text, int count) { return text.left(count); }

}  // namespace

QStringList CollectionHeader() {
    return QStringList{QStringLiteral("Rechnungsnummer"),
                       QStringLiteral("Leistungsdatum"),
                       QStringLiteral("Mahndatum"),
                       QStringLiteral("Forderungsbetrag"),
                       QStringLiteral("Mahnkosten"),
                       QStringLiteral("Forderungsgrund"),
                       QStringLiteral("Firma"),
                       QStringLiteral("Geschlecht"),
                       QStringLiteral("Vorname"),
                       QStringLiteral("Nachname"),
                       QStringLiteral("Straße"),
                       QStringLiteral("PLZ"),
                       QStringLiteral("Ort"),
                       QStringLiteral("Land"),
                       QStringLiteral("Email")};
}

// Encodes character by character, so the output has exactly one byte per UTF-16 unit of text; a
// character outside the code page, including each half of a surrogate pair, becomes one '?'.
QByteArray StringToWindows1252(const QString& text) {
    // Built once, on first use, by running the bytes 0x80 to 0x9F through the decoder and mapping
    // each resulting character back to its byte. The mapping in the encoder therefore always
    // matches Windows1252ToString, which ReadCollectionFile uses to decode.
    static const QHash<char16_t, char> high = [] {
        QHash<char16_t, char> map;
        const QString decoded =
            Windows1252ToString(QByteArray("\x80\x81\x82\x83\x84\x85\x86\x87"
                                           "\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                                           "\x90\x91\x92\x93\x94\x95\x96\x97"
                                           "\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"));
        for (int i = 0; i < decoded.size(); ++i) {
            map.insert(decoded.at(i).unicode(), static_cast<char>(0x80 + i));
        }
        return map;
    }();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (const auto it = high.constFind(u); it != high.constEnd()) {
            bytes += it.value();
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += static_cast<char>(u);
        } else {
            bytes += '?';  // not in the code page; the service reads nothing else
        }
    }
    return bytes;
}

CollectionFile ReadCollectionFile(const QString& path) {
    CollectionFile result;
    QFile file(path);
    // An absent file is not an error: the caller gets an empty header and no records, and the
    // model then falls back to CollectionHeader.
    if (!file.exists()) return result;
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Die Inkassodatei %1 kann nicht gelesen werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
    // The whole file is decoded before parsing, so the parser below works on characters, not
    // bytes.
    const QString text = Windows1252ToString(file.readAll());

    std::vector<QStringList> lines;
    QStringList fields;
    QString field;
    // Parser state: quoted is true between an opening and a closing quote, where ';' and line
    // breaks are kept as text. lineHasContent notes a quote on the line, so a line holding only ""
    // still counts as a record.
    bool quoted = false;
    bool lineHasContent = false;
    // Closes the current line. A line with no separator, no text and no quote is dropped, so blank
    // lines (for example a trailing CR LF) yield no record, while ";" yields two empty fields.
    const auto endLine = [&] {
        fields << field;
        if (lineHasContent || fields.size() > 1 || !field.isEmpty()) lines.push_back(fields);
        fields.clear();
        field.clear();
        lineHasContent = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b. A single
                // quote ends the quoted part, and further characters join the same field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            lineHasContent = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break; a lone CR or a lone LF also ends a line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endLine();
        } else {
            field += c;
        }
    }
    // Closes a last line that has no line break after it.
    if (!field.isEmpty() || !fields.isEmpty() || lineHasContent) endLine();

    if (lines.empty()) return result;
    result.header = lines.front();
    // The first parsed line is the header and is kept as read, with no padding or cutting; only
    // the data lines are brought to the field count.
    for (size_t i = 1; i < lines.size(); ++i) {
        QStringList record = lines[i];
        while (record.size() < kCollectionFieldCount) record << QString();
        if (record.size() > kCollectionFieldCount) record = record.mid(0, kCollectionFieldCount);
        result.records.push_back(record);
    }
    return result;
}

void WriteCollectionFile(const QString& path, const CollectionFile& file) {
    // A file without a header gets the standard one, so a written file always starts with a header
    // line.
    QString text = CsvLine(file.header.isEmpty() ? CollectionHeader() : file.header) + kCrLf;
    for (const QStringList& record : file.records) text += CsvLine(record) + kCrLf;
    WriteWholeFile(path, StringToWindows1252(text));
}

// Each part becomes one line: "Firma - Max Muster - Weg 1" gives three lines. An empty r3 still
// gives one empty line, as splitting an empty text yields one empty part.
QStringList DebtorAddressLines(const QString& r3) {
    QString text = r3;
    // CR LF is turned into LF before lone CRs, so that a pair becomes one break and not an empty
    // line between two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral(" - "), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

// Missing lines read as empty, so a list shorter than five lines leaves the remaining fields empty
// instead of failing.
DebtorFields DebtorFromLines(const QStringList& lines) {
    const auto line = [&](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    DebtorFields d;
    d.firma = line(0);
    // The service expects the first name with its separating blank, as it always got it.
    const QString name = line(1);
    // Splits at the first blank only: "Anna Maria Schmidt" gives the first name "Anna " with its
    // blank and the surname "Maria Schmidt", cut to 20 characters; a name without a blank is all
    // surname.
    const qsizetype nameBlank = name.indexOf(QLatin1Char(' '));
    if (nameBlank >= 0) {
        d.vorname = name.left(nameBlank + 1);
        d.nachname = Left(name.mid(nameBlank + 1), 20);
    } else {
        d.nachname = Left(name, 20);
    }
    d.strasse = line(2);
    // Same split for the town line: "12345 Berlin" gives the postcode "12345 " with its blank and
    // the town "Berlin", cut to 30; a line without a blank is all town.
    const QString town = line(3);
    const qsizetype townBlank = town.indexOf(QLatin1Char(' '));
    if (townBlank >= 0) {
        d.plz = town.left(townBlank + 1);
        d.ort = Left(town.mid(townBlank + 1), 30);
    } else {
        d.ort = Left(town, 30);
    }
    d.land = line(4);
    return d;
}

// The returned list is in CollectionField order: r1 fills Leistungsdatum, r6 Mahndatum, r5
// Forderungsbetrag and mahn Mahnkosten. Forderungsgrund and Geschlecht stay empty for the user to
// fill in the window.
QStringList CollectionRecord(store::Database& db, const QString& rn, const QString& r1,
                             const QString& r3, const QString& r5, const QString& r6,
                             const QString& mahn) {
    DebtorFields d;
    bool fromCustomer = false;
    bool isNumber = false;
    // Only an invoice number that reads as an integer after trimming is looked up; any other text
    // goes straight to the address text.
    const qlonglong number = rn.trimmed().toLongLong(&isNumber);
    if (isNumber) {
        QSqlQuery q = db.Query(
            QStringLiteral("SELECT k.k3, k.k4, k.k5, k.PLZ, k.k6, k.k7, k.k9 FROM rechnungen r "
                           "JOIN kunden k ON k.id = r.kunde WHERE r.rn = :rn ORDER BY r.id"),
            {{QStringLiteral(":rn"), number}});
        // Only the first row is used, that of the lowest invoice id with this number; with no
        // matching invoice or customer the address text is used instead.
        if (q.next()) {
            const auto text = [&](int i) { return q.value(i).toString().trimmed(); };
            const QString plz = text(3);
            // Postcode and town are joined with one blank so that DebtorFromLines splits them
            // again at that blank.
            const QString town = plz.isEmpty() ? text(4) : plz + QLatin1Char(' ') + text(4);
            // Lines in the recipient block's places: an empty company stays empty instead of
            // moving the name up.
            d = DebtorFromLines({text(0), text(1), text(2), town, text(5)});
            d.email = text(6);
            fromCustomer = true;
        }
    }
    // Fallback: the debtor is cut out of the stored address text, and the e-mail is looked up for
    // a customer whose k4 equals the name line exactly, the lowest id winning.
    if (!fromCustomer) {
        const QStringList lines = DebtorAddressLines(r3);
        d = DebtorFromLines(lines);
        // With a single line there is no name line to look up, so the e-mail stays empty.
        if (lines.size() > 1) {
            d.email = db.Scalar(QStringLiteral("SELECT k9 FROM kunden WHERE k4 = :name "
                                               "ORDER BY id LIMIT 1"),
                                {{QStringLiteral(":name"), lines.at(1)}})
                          .toString();
        }
    }
    return QStringList{rn,        r1,      r6,        r5,        mahn,
                       QString(), d.firma, QString(), d.vorname, d.nachname,
                       d.strasse, d.plz,   d.ort,     d.land,    d.email};
}

ExportResult ExportCollectionClaims(store::Database& db, Ui& ui, const QString& path) {
    if (!ui.AskYesNo(
            QStringLiteral(
                "Wollen Sie wirklich den Inkassovorgang starten?\n\nSie sollten die Inkassodaten "
                "nach Bearbeitung sofort ins Inkassosystem übermitteln\nda sonst bei einer "
                "erneuten Erzeugung der Inkassodaten die alten Datensätze\ngelöscht werden!\n\n"
                "Wenn Sie keine Zugangsdaten haben, dann brechen Sie bitte ab!"),
            QStringLiteral("Inkassobereich"))) {
        return ExportResult::Cancelled;
    }

    // The claims are read and marked inside one transaction, so that a second workstation
    // exporting at the same time waits and then finds them marked.
    store::Transaction tx(db);
    struct Claim {
        qint64 id;
        QString r1, r3, r5, r6, rn, mahn;
    };
    std::vector<Claim> claims;
    {
        QSqlQuery q = db.Query(
            QStringLiteral("SELECT id, r1, r3, r5, r6, rn, mahn FROM inkasso WHERE r7 = '0' "
                           "ORDER BY id"));
        while (q.next()) {
            claims.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                              q.value(6).toString()});
        }
    }
    // Nothing is written when there are no unprocessed claims, so an existing file stays as it is.
    if (claims.empty()) return ExportResult::NothingToDo;

    CollectionFile file;
    file.header = CollectionHeader();
    for (const Claim& c : claims) {
        file.records.push_back(CollectionRecord(db, c.rn, c.r1, c.r3, c.r5, c.r6, c.mahn));
    }
    // The file is written before any claim is marked. On a write error the transaction is rolled
    // back and the reason shown, and no claim changes its state.
    try {
        WriteCollectionFile(path, file);
    } catch (const std::exception& e) {
        tx.Rollback();
        ui.ShowErrorNotice(QStringLiteral("Alle Daten ermitteln"), QString::fromUtf8(e.what()));
        return ExportResult::Failed;
    }
    // The r7 = '0' condition marks only claims still unprocessed at this point, inside the
    // transaction.
    for (const Claim& c : claims) {
        db.Execute(QStringLiteral("UPDATE inkasso SET r7 = '1' WHERE id = :id AND r7 = '0'"),
                   {{QStringLiteral(":id"), c.id}});
    }
    tx.Commit();
    return ExportResult::Written;
}

// The value indices pick id, r1, r3, r5, r6, r7, rn and mahn in the order of DebtorRow's fields.
std::vector<DebtorRow> LoadDebtors(store::Database& db) {
    std::vector<DebtorRow> rows;
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT id, r1, r2, r3, r4, r5, r6, r7, rn, mahn, r7 AS Status FROM inkasso ORDER by id"));
    while (q.next()) {
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(3).toString(),
                        q.value(5).toString(), q.value(6).toString(), q.value(7).toString(),
                        q.value(8).toString(), q.value(9).toString()});
    }
    return rows;
}

// Any state other than "0", "1" or "2", after trimming, gives an empty text.
QString ClaimStateText(const QString& r7) {
    const QString state = r7.trimmed();
    if (state == QLatin1String("0")) return QStringLiteral("unbearbeitet");
    if (state == QLatin1String("1")) return QStringLiteral("Im Inkasso");
    if (state == QLatin1String("2")) return QStringLiteral("Erledigt");
    return QString();
}

QString DebtorOneLine(const QString& r3) {
    QString text = r3;
    // CR LF is replaced first so that a pair becomes one " - " and not two; this is the form
    // DebtorAddressLines splits again.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" - "));
    text.replace(QLatin1Char('\r'), QStringLiteral(" - "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" - "));
    return text;
}

// Writes the state unconditionally, whatever it was before, unlike the export, which only moves
// "0" to "1".
void SetClaimState(store::Database& db, qint64 id, const QString& r7) {
    db.Execute(QStringLiteral("UPDATE inkasso SET r7 = :r7 WHERE id = :id"),
               {{QStringLiteral(":r7"), r7}, {QStringLiteral(":id"), id}});
}

QString ReadPortalPassword(const Settings& settings) {
    const QString section = QStringLiteral("Inkasso");
    const QString key = QStringLiteral("pass");
    const QString stored = settings.ReadSetting(section, key, QString());
    const QString plain = settings.ReadProtected(section, key);
    // Rewrites only when a value is stored and is not yet in protected form; an empty or already
    // protected value is left untouched.
    if (!stored.isEmpty() && !IsProtectedForm(stored)) settings.WriteProtected(section, key, plain);
    return plain;
}

// The user name is stored as plain text; only the password goes through the protected store.
void SavePortalAccess(const Settings& settings, const QString& user, const QString& password) {
    settings.WriteSetting(QStringLiteral("Inkasso"), QStringLiteral("user"), user);
    settings.WriteProtected(QStringLiteral("Inkasso"), QStringLiteral("pass"), password);
}

// Resets the model in one step, so views drop their indexes; a newly set file counts as
// unmodified.
void CollectionTableModel::SetFile(CollectionFile file) {
    beginResetModel();
    file_ = std::move(file);
    if (file_.header.isEmpty()) file_.header = CollectionHeader();
    modified_ = false;
    endResetModel();
}

// Out-of-range positions, row -1 among them, give an empty text, which the window uses to clear
// its panel when there are no records.
QString CollectionTableModel::Value(int row, int field) const {
    if (row < 0 || row >= rowCount() || field < 0 || field >= kCollectionFieldCount) return {};
    return file_.records[row].at(field);
}

// Returns false only for a position out of range; an equal value returns true without marking the
// model modified or emitting dataChanged.
bool CollectionTableModel::SetValue(int row, int field, const QString& value) {
    if (row < 0 || row >= rowCount() || field < 0 || field >= kCollectionFieldCount) return false;
    // Cut to the same limit the window's line edits set, so that edits through the table cannot
    // store longer values.
    const QString text = value.left(kCollectionFieldLength);
    if (file_.records[row][field] == text) return true;
    file_.records[row][field] = text;
    modified_ = true;
    emit dataChanged(index(row, field), index(row, field));
    return true;
}

int CollectionTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(file_.records.size());
}

int CollectionTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kCollectionFieldCount;
}

QVariant CollectionTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Value(index.row(), index.column());
}

bool CollectionTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    return SetValue(index.row(), index.column(), value.toString());
}

QVariant CollectionTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical) return section + 1;
    // Columns beyond a short file header take their title from the standard header, and columns
    // past the last field get an empty title.
    return section < file_.header.size() ? file_.header.at(section)
                                         : CollectionHeader().value(section);
}

// Every cell is editable, those filled from the database included.
Qt::ItemFlags CollectionTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace quorvin::receivables
