#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvin {
class Settings;
class Ui;
namespace store {
class Database;
}
}  // namespace quorvin

namespace quorvin::receivables {

// Fields of one line of the collection file, in file order.
enum CollectionField {
    kRechnungsnummer,
    kLeistungsdatum,
    kMahndatum,
    kForderungsbetrag,
    kMahnkosten,
    kForderungsgrund,
    kFirma,
    kGeschlecht,
    kVorname,
    kNachname,
    kStrasse,
    kPlz,
    kOrt,
    kLand,
    kEmail,
    kCollectionFieldCount
};
// Longest value the window lets a user type into a field.
inline constexpr int kCollectionFieldLength = 80;

QStringList CollectionHeader();

// inkasso.csv: Windows-1252, ";"-separated, CR LF, first line the header.
struct CollectionFile {
    QStringList header;
    std::vector<QStringList> records;  // each padded or cut to kCollectionFieldCount
};

QByteArray StringToWindows1252(const QString& text);

// An absent file reads as empty (no header, no records). Throws std::runtime_error with a German
// message when the file exists but cannot be read.
CollectionFile ReadCollectionFile(const QString& path);
// Replaces the file in one piece; throws std::runtime_error with a German message on failure.
void WriteCollectionFile(const QString& path, const CollectionFile& file);

// The parts of an inkasso.r3 text: separated by line breaks or by " - ".
QStringList DebtorAddressLines(const QString& r3);
// The debtor's seven fields (Firma … Email are filled from these), from address lines as the
// recipient block has them: company, name, street, "postcode town", country.
struct DebtorFields {
    QString firma, vorname, nachname, strasse, plz, ort, land, email;
};
DebtorFields DebtorFromLines(const QStringList& lines);

// One line of the collection file for a claim of the inkasso table. The debtor comes from the
// invoice's customer; only when that customer no longer exists is the address text cut apart.
QStringList CollectionRecord(store::Database& db, const QString& rn, const QString& r1,
                             const QString& r3, const QString& r5, const QString& r6,
                             const QString& mahn);

enum class ExportResult { Cancelled, NothingToDo, Written, Failed };

// "Alle Daten ermitteln": writes every unprocessed claim into the collection file at `path`
// (replacing it) and marks those claims as in collection; the marks are written only once the
// file is in place, so a failure shows its reason and leaves every claim unprocessed.
ExportResult ExportCollectionClaims(store::Database& db, Ui& ui, const QString& path);

// The debtor list.
struct DebtorRow {
    qint64 id = 0;
    QString r1, r3, r5, r6, r7, rn, mahn;
};
std::vector<DebtorRow> LoadDebtors(store::Database& db);
QString ClaimStateText(const QString& r7);
// r3 on one line, its line breaks shown as " - ".
QString DebtorOneLine(const QString& r3);
// Sets the processing state of one claim ("2" done, "0" back to unprocessed).
void SetClaimState(store::Database& db, qint64 id, const QString& r7);

// The portal password. A value still in the older hexadecimal form is rewritten protected at
// once, so that it stays in the clear no longer than until its first use.
QString ReadPortalPassword(const Settings& settings);
void SavePortalAccess(const Settings& settings, const QString& user, const QString& password);

// The collection file's records as an editable table; edits mark it modified.
class CollectionTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetFile(CollectionFile file);
    const CollectionFile& File() const { return file_; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    QString Value(int row, int field) const;
    bool SetValue(int row, int field, const QString& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    CollectionFile file_;
    bool modified_ = false;
};

}  // namespace quorvin::receivables
