/*
 * Imports articles or customers from a semicolon-separated text file into the database within one
 * transaction. ImportFile decodes the bytes, and ImportText compares the first line with the
 * program's own export headers: this refuses a file of the wrong kind and picks the plain or the
 * quoted layout. Store walks the records through ForEachRecord and hands each one to an
 * ArticleWriter or CustomerWriter. The writer checks and converts the fields, throws LineError for
 * unreadable values, and queues rows in a BulkInsert. The first failing line ends the walk and
 * rolls everything back; otherwise the transaction is committed and the count is returned.
 */
#include "masterdata/data_import.h"

#include <sqlite3.h>

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "common/money.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "masterdata/article_export.h"
#include "masterdata/articles.h"
#include "masterdata/customer_export.h"

namespace quorvin::masterdata {

namespace {

// A line that cannot be stored; `what` is the reason shown to the user.
struct LineError {
    // Thrown by the number readers and caught in Store, which pairs it with the line being read.
    QString what;
};

// `what` completes the German sentence with an accusative phrase such as „den Preis“.
QString Reason(const QString& value, const QString& what) {
    return QStringLiteral("„%1“ ist keine gültige Zahl für %2.").arg(value, what);
}

// The fields of one line, seen in place in the file's text: a file of 100,000 lines makes no
// string per field.
class Fields {
  public:
    // Borrows the array: the views and the text they look into must outlive this object, which
    // ForEachRecord ensures while the callback runs.
    Fields(const QStringView* data, int size) : data_(data), size_(size) {}
    // A column beyond the line's end reads as an empty view, so a short line gets each field's
    // default instead of failing.
    QStringView operator[](int i) const { return i < size_ ? data_[i] : QStringView(); }

  private:
    const QStringView* data_;
    int size_;
};

QStringView Field(const Fields& f, int i) { return f[i]; }

// The usual forms "12", "12,5", "-3" read without the locale machinery (a file has a few of them
// on every line); nullopt for anything else, which the full German reading then decides.
std::optional<double> PlainNumber(QStringView t) {
    // Texts of 32 characters or more, and any text with a dot, blank or plus sign, are left to the
    // full reading.
    char buf[32];
    if (t.isEmpty() || t.size() >= qsizetype(sizeof buf)) return std::nullopt;
    int n = 0;
    bool digits = false, comma = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // Trace "12,5": digits are copied, the comma becomes '.', giving "12.5" and 12.5. A comma
        // counts only once and only after a digit; a minus only at position 0.
        if (c >= u'0' && c <= u'9') {
            buf[n++] = char(c);
            digits = true;
        } else if (c == u',' && digits && !comma) {
            buf[n++] = '.';
            comma = true;
        } else if (c == u'-' && i == 0) {
            buf[n++] = '-';
        } else {
            return std::nullopt;
        }
    }
    // Rejects "-" alone and "12," whose comma has no decimals.
    if (!digits || buf[n - 1] == '.') return std::nullopt;
    double v = 0;
    // from_chars ignores the locale and must consume every byte, or the text is left to the full
    // reading.
    const auto [end, ec] = std::from_chars(buf, buf + n, v);
    if (ec != std::errc() || end != buf + n) return std::nullopt;
    return v;
}

std::optional<double> GermanNumber(QStringView text) {
    const QStringView t = text.trimmed();
    // Only forms the fast path rejects pay for building a QString.
    if (auto v = PlainNumber(t)) return v;
    return ParseGermanNumber(text.toString());
}

bool IsPlainWholeNumber(QStringView t) {
    // Digits only, with no leading zero except "0" itself: "19" qualifies, "019" and "1,5" do not.
    if (t.isEmpty() || (t.size() > 1 && t[0] == u'0')) return false;
    for (const QChar c : t) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    }
    return true;
}

// A German number ("1.234,50"); empty gives `emptyValue`, anything else unreadable fails the line.
double Number(QStringView typed, const QString& what, double emptyValue, QChar strip = QChar()) {
    QString stripped;
    QStringView text = typed;
    // The sign is removed anywhere in the value, and only then is a copy made, so "12,50 €" reads
    // as 12.5 while most fields stay views.
    if (!strip.isNull() && typed.contains(strip)) {
        stripped = typed.toString().remove(strip);
        text = stripped;
    }
    // Blank gives the caller's default; ArticleWriter uses this to let price 2 fall back to the
    // price.
    if (text.trimmed().isEmpty()) return emptyValue;
    const auto v = GermanNumber(text);
    // The message quotes the value as typed, with the stripped sign.
    if (!v) throw LineError{Reason(typed.toString(), what)};
    return *v;
}

// Stock and VAT columns are texts that the program reads back as numbers: checked, then kept in
// the form a user's typed number is stored in.
QString NumberText(QStringView text, const QString& what, const QString& emptyValue) {
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return emptyValue;
    // Such whole numbers are stored exactly as written.
    if (IsPlainWholeNumber(t)) return t.toString();
    if (!GermanNumber(t)) throw LineError{Reason(text.toString(), what)};
    // Other readable forms such as "7,5" go through StoredNumberText; unreadable ones fail the
    // line.
    return StoredNumberText(t.toString());
}

qint64 WholeNumber(QStringView text, const QString& what, qint64 emptyValue) {
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return emptyValue;
    bool ok = false;
    // Decimals such as "3,0" fail, and so do values beyond the qint64 range.
    const qint64 v = t.toLongLong(&ok);
    if (!ok) throw LineError{QStringLiteral("„%1“ ist keine ganze Zahl für %2.").arg(text, what)};
    return v;
}

// Memo fields of customers: the file's own line breaks and quotes are blanks, the list markers
// become the line breaks.
QString CustomerMemo(QStringView view) {
    QString text = view.toString();
    // The order matters: the file's CR, LF and quotes become blanks first, so the only breaks left
    // are those made from the two markers.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('"'), QLatin1Char(' '));
    return text.replace(QChar(0x00BB), QLatin1Char('\r')).replace(QChar(0x00AB), QLatin1Char('\n'));
}

QString ArticleMemo(QStringView view) {
    QString text = view.toString();
    // Unlike customer memos, article descriptions keep their own quotes and line breaks.
    return text.replace(QChar(0x00BB), QLatin1Char('\r')).replace(QChar(0x00AB), QLatin1Char('\n'));
}

// A row the engine refused, with the file line it came from.
struct RowError {
    // May name an earlier line than the one being read when a queued batch fails.
    int line;
    QString message;
};

// INSERTs prepared on the engine itself, rows bound directly as UTF-8 (the engine neither
// converts nor copies) and stored in batches of many rows per statement: a key with
// AUTOINCREMENT then updates its sequence once per batch instead of once per row. Runs inside
// the caller's transaction on the same connection; Finish() stores the last rows.
class BulkInsert {
  public:
    // With 11 or 21 columns, one batch binds 704 or 1344 parameters.
    static constexpr int kBatch = 64;

    // `head` is "INSERT INTO table (columns)"; `columns` their number.
    BulkInsert(store::Database& db, const QString& head, int columns)
        : handle_(db.NativeHandle()), head_(head), columns_(columns), values_(kBatch * columns) {
        lines_.reserve(kBatch);
        // A null native handle selects the server path.
        if (!handle_) {
            // On the server: one prepared statement, run row by row.
            QStringList marks;
            for (int i = 0; i < columns_; ++i) marks << QStringLiteral("?");
            server_ = std::make_unique<QSqlQuery>(db.Prepare(
                head_ + QStringLiteral(" VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')')));
            return;
        }
        // `single_` serves partial batches and the row-by-row retry, and `batch_` serves full
        // batches.
        single_ = Prepare(1);
        batch_ = Prepare(kBatch);
    }
    ~BulkInsert() {
        // sqlite3_finalize accepts null, which covers the server path, where neither statement is
        // prepared.
        sqlite3_finalize(single_);
        sqlite3_finalize(batch_);
    }
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    template <typename... Values>
    void Run(int line, const Values&... values) {
        // Slot of the next queued row: the third row of an 11-column insert starts at values_[22].
        Value* row = &values_[lines_.size() * columns_];
        (Keep(*row++, values), ...);
        lines_.push_back(line);
        // A full batch is sent at once, so at most kBatch rows wait in memory.
        if (int(lines_.size()) == kBatch) Flush();
    }

    void Finish() { Flush(); }

  private:
    struct Value {
        enum { Text, Real, Integer } kind = Text;
        QByteArray text;
        double real = 0;
        qint64 integer = 0;
    };

    // Builds "head VALUES (?,…),(?,…)" with `rows` groups; a failed prepare throws DbError with
    // the engine's message.
    sqlite3_stmt* Prepare(int rows) {
        QStringList row;
        for (int i = 0; i < columns_; ++i) row << QStringLiteral("?");
        const QString values = QLatin1Char('(') + row.join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList all;
        for (int i = 0; i < rows; ++i) all << values;
        const QString sql = head_ + QStringLiteral(" VALUES ") + all.join(QLatin1Char(','));
        sqlite3_stmt* stmt = nullptr;
        // Length -1 reads up to the terminating zero that QString::utf16 supplies.
        if (sqlite3_prepare16_v2(handle_, sql.utf16(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw store::DbError(QString::fromUtf8(sqlite3_errmsg(handle_)), head_);
        }
        return stmt;
    }

    void Keep(Value& v, QStringView text) {
        v.kind = Value::Text;
        // requiredSpace is an upper bound; the array is then cut to the bytes appendToBuffer
        // actually wrote.
        v.text.resize(encoder_.requiredSpace(text.size()));
        v.text.truncate(encoder_.appendToBuffer(v.text.data(), text) - v.text.constData());
    }
    void Keep(Value& v, const QString& text) { Keep(v, QStringView(text)); }
    void Keep(Value& v, double real) {
        v.kind = Value::Real;
        v.real = real;
    }
    void Keep(Value& v, qint64 integer) {
        v.kind = Value::Integer;
        v.integer = integer;
    }

    // Binds `rows` kept rows from `first` on and runs the statement; false when refused.
    bool Step(sqlite3_stmt* stmt, int first, int rows) {
        int p = 1;
        for (int i = first * columns_; i < (first + rows) * columns_; ++i, ++p) {
            const Value& v = values_[i];
            if (v.kind == Value::Text) {
                // SQLITE_STATIC lets the engine read the bytes in place, so values_ must stay
                // unchanged while the step runs; each Step rebinds every parameter.
                sqlite3_bind_text(stmt, p, v.text.constData(), int(v.text.size()), SQLITE_STATIC);
            } else if (v.kind == Value::Real) {
                sqlite3_bind_double(stmt, p, v.real);
            } else {
                sqlite3_bind_int64(stmt, p, v.integer);
            }
        }
        const int rc = sqlite3_step(stmt);
        // Reset so the statement can be bound and run again, whether it succeeded or not.
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

    void Flush() {
        const int rows = int(lines_.size());
        if (rows == 0) return;
        // Each queued row is bound by position and run on its own; a refused row's DbError becomes
        // a RowError with that row's file line.
        if (server_) {
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns_; ++c) {
                    const Value& v = values_[r * columns_ + c];
                    server_->bindValue(c, v.kind == Value::Text   ? QVariant(QString::fromUtf8(v.text))
                                          : v.kind == Value::Real ? QVariant(v.real)
                                                                  : QVariant(v.integer));
                }
                try {
                    store::Database::Run(*server_);
                } catch (const store::DbError& e) {
                    throw RowError{lines_[r], e.Message()};
                }
            }
            lines_.clear();
            return;
        }
        // A refused statement leaves no row behind, so a full batch that fails is stored again
        // row by row to name the line the engine refuses.
        if (rows < kBatch || !Step(batch_, 0, rows)) {
            for (int r = 0; r < rows; ++r) {
                if (!Step(single_, r, 1)) {
                    throw RowError{lines_[r], QString::fromUtf8(sqlite3_errmsg(handle_))};
                }
            }
        }
        lines_.clear();
    }

    sqlite3* handle_;
    std::unique_ptr<QSqlQuery> server_;
    QString head_;
    int columns_;
    sqlite3_stmt* single_ = nullptr;
    sqlite3_stmt* batch_ = nullptr;
    std::vector<Value> values_;
    std::vector<int> lines_;
    QStringEncoder encoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// Drops a CR before the LF and any trailing semicolons, so the header compares equal with or
// without empty columns.
QString FirstLine(const QString& text) {
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = text.left(end < 0 ? text.size() : end);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    while (line.endsWith(QLatin1Char(';'))) line.chop(1);
    return line;
}

class ArticleWriter {
  public:
    // Reads the existing group names once, so Write inserts each missing group only once per
    // import.
    ArticleWriter(store::Database& db, bool ownExport) : db_(db), ownExport_(ownExport) {
        insert_ = std::make_unique<BulkInsert>(
            db,
            QStringLiteral(
                "INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, preis, preis2, "
                "ekpreis, da, warengruppe, mindest, lieferant)"),
            11);
        QSqlQuery q = db.Query(QStringLiteral("SELECT gruppe_beschreibung FROM warengruppen"));
        while (q.next()) groups_.insert(q.value(0).toString());
    }

    void Finish() { insert_->Finish(); }

    void Write(int line, const Fields& f) {
        // The own export carries the purchase price after price 2.
        const int shift = ownExport_ ? 1 : 0;
        // Plain columns: 0 number, 1 name, 2 description, 3 VAT, 4 price, 5 price 2, 6 stock, 7
        // group, 8 minimum, 9 supplier; the own export puts the purchase price at 6 and moves the
        // rest one place right.
        const double preis = Number(Field(f, 4), QStringLiteral("den Preis"), 0.0, QChar(0x20AC));
        const double preis2 =
            Number(Field(f, 5), QStringLiteral("den Preis 2"), preis, QChar(0x20AC));
        const double ek = ownExport_ ? Number(Field(f, 6), QStringLiteral("den Einkaufspreis"), 0.0,
                                              QChar(0x20AC))
                                     : 0.0;
        const QString ve = NumberText(Field(f, 3), QStringLiteral("den Steuersatz"), QString());
        const QString da = NumberText(Field(f, 6 + shift), QStringLiteral("den Lagerbestand"),
                                      QStringLiteral("0"));
        QString group = Field(f, 7 + shift).toString();
        // A blank group becomes kDefaultGroup.
        if (group.trimmed().isEmpty()) group = kDefaultGroup;
        const QString mindest = NumberText(
            Field(f, 8 + shift), QStringLiteral("den Mindestbestand"), QStringLiteral("0"));
        const qint64 supplier =
            WholeNumber(Field(f, 9 + shift), QStringLiteral("den Lieferanten"), 0);

        // The group is inserted at once inside the open transaction, ahead of any queued article
        // rows that name it; a rollback removes it again.
        if (!groups_.contains(group)) {
            db_.Execute(
                QStringLiteral("INSERT INTO warengruppen (gruppe_beschreibung) VALUES (:name)"),
                {{QStringLiteral(":name"), group}});
            groups_.insert(group);
        }
        // Prices are rounded to four places; plain files store a purchase price of 0.
        insert_->Run(line, Field(f, 0), Field(f, 1), ArticleMemo(Field(f, 2)), ve,
                     RoundTo(4, preis), RoundTo(4, preis2), RoundTo(4, ek), da, group, mindest,
                     supplier);
    }

  private:
    store::Database& db_;
    bool ownExport_;
    std::unique_ptr<BulkInsert> insert_;
    QSet<QString> groups_;
};

class CustomerWriter {
  public:
    // db is used only by the BulkInsert.
    CustomerWriter(store::Database& db, bool ownExport) : ownExport_(ownExport) {
        insert_ = std::make_unique<BulkInsert>(
            db,
            QStringLiteral("INSERT INTO kunden (k1, k2, k3, k4, k5, PLZ, k6, k7, "
                           "k8, k9, bemerkung, liefer, web, "
                           "fon, fax, ust, frei, zahlung_id, text_vor_id, "
                           "text_nach_id, preisgruppe)"),
            21);
    }

    void Finish() { insert_->Finish(); }

    void Write(int line, const Fields& f) {
        // Read with a percent sign removed, so "2 %" and "2" both give 2.
        const double discount =
            Number(Field(f, 8), QStringLiteral("das Skonto"), 0.0, QLatin1Char('%'));
        qint64 zahlung = 1, textVor = 1, textNach = 1;
        // The own export puts payment terms and two text ids at 17 to 19 and moves the price group
        // to 20; plain files get 1 for all three.
        const int groupField = ownExport_ ? 20 : 17;
        if (ownExport_) {
            zahlung = WholeNumber(Field(f, 17), QStringLiteral("die Zahlungsbedingung"), 1);
            textVor = WholeNumber(Field(f, 18), QStringLiteral("den Text vor der Postenliste"), 1);
            textNach = WholeNumber(Field(f, 19), QStringLiteral("den Schlusstext"), 1);
        }
        // Only exactly "2" (blanks aside) selects price group 2; anything else, including empty,
        // gives 1.
        const QString group = Field(f, groupField).trimmed() == QStringLiteral("2")
                                  ? QStringLiteral("2")
                                  : QStringLiteral("1");
        insert_->Run(line, Field(f, 0), Field(f, 1), Field(f, 2), Field(f, 3), Field(f, 4),
                     Field(f, 5), Field(f, 6), Field(f, 7), discount, Field(f, 9),
                     CustomerMemo(Field(f, 10)), CustomerMemo(Field(f, 11)), Field(f, 12),
                     Field(f, 13), Field(f, 14), Field(f, 15), Field(f, 16), zahlung, textVor,
                     textNach, group);
    }

  private:
    bool ownExport_;
    std::unique_ptr<BulkInsert> insert_;
};

// Hands each record of `text` to `fn(line, fields)` until it returns false. The plain layout is
// cut in place; the quoted own exports go through SplitImportText, without their header line.
template <typename Fn>
void ForEachRecord(const QString& text, bool quoted, Fn&& fn) {
    // Reused for every record, so the plain layout allocates no new vector per line.
    std::vector<QStringView> fields;
    if (quoted) {
        const std::vector<ImportRecord> records = SplitImportText(text, true);
        for (const ImportRecord& r : records) {
            if (r.line == 1) continue;
            fields.assign(r.fields.begin(), r.fields.end());
            // The views look into `records`, which lives until the loop ends.
            if (!fn(r.line, Fields(fields.data(), int(fields.size())))) return;
        }
        return;
    }
    const QChar* d = text.constData();
    const qsizetype n = text.size();
    int line = 0;
    qsizetype pos = 0;
    while (pos < n) {
        ++line;
        qsizetype end = pos;
        while (end < n && d[end] != u'\n' && d[end] != u'\r') ++end;
        // Empty lines are counted but produce no record.
        if (end > pos) {
            fields.clear();
            qsizetype from = pos;
            // k reaches `end` to close the last field: "a;;b" gives three fields with an empty
            // middle one, and "a;" ends with an empty field.
            for (qsizetype k = pos; k <= end; ++k) {
                if (k == end || d[k] == u';') {
                    fields.emplace_back(d + from, k - from);
                    from = k + 1;
                }
            }
            if (!fn(line, Fields(fields.data(), int(fields.size())))) return;
        }
        // CR LF ends one line; a lone CR or LF ends one as well.
        if (end < n && d[end] == u'\r') ++end;
        if (end < n && d[end] == u'\n') ++end;
        pos = end;
    }
}

// Lines that carry something: the progress total.
int NonEmptyLines(const QString& text) {
    // Example: "a\r\n\r\nb" gives 2, the number of plain records ForEachRecord visits.
    int count = 0;
    bool content = false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            count += content;
            content = false;
        } else {
            content = true;
        }
    }
    return count + content;
}

template <typename Writer>
ImportResult Store(store::Database& db, const QString& text, bool ownExport,
                   const std::function<void(int, int)>& progress) {
    ImportResult result;
    result.ownExport = ownExport;
    // Counted only when progress is wanted; an own export subtracts its header line.
    const int total = progress ? NonEmptyLines(text) - (ownExport ? 1 : 0) : 0;
    store::Transaction tx(db);
    // Created inside the transaction, so the group lookup and every insert share it.
    Writer writer(db, ownExport);
    int done = 0;
    ForEachRecord(text, ownExport, [&](int line, const Fields& fields) {
        try {
            writer.Write(line, fields);
        } catch (const RowError& e) {
            result.failedLine = e.line;
            result.message = e.message;
        } catch (const LineError& e) {
            result.failedLine = line;
            result.message = e.what;
        } catch (const store::DbError& e) {
            result.failedLine = line;
            result.message = e.Message();
        }
        // Returning false stops ForEachRecord at the first failure.
        if (result.failedLine) return false;
        ++done;
        // max keeps done within total when the estimate is low, as when quoted values span lines.
        if (progress) progress(done, std::max(done, total));
        return true;
    });
    if (!result.failedLine) {
        try {
            // Stores the rows still queued. After a failure this is skipped, since everything is
            // rolled back.
            writer.Finish();
        } catch (const RowError& e) {
            result.failedLine = e.line;
            result.message = e.message;
        }
    }
    if (result.failedLine) {
        tx.Rollback();
        result.ok = false;
        result.message = QStringLiteral(
                             "Fehler in Zeile %1: %2\n\nEs wurde nichts importiert. "
                             "Bitte berichtigen Sie die Datei und importieren Sie "
                             "sie erneut.")
                             .arg(result.failedLine)
                             .arg(result.message);
        return result;
    }
    tx.Commit();
    // Every line handed to the writer has been stored once the commit is reached.
    result.imported = done;
    return result;
}

}  // namespace

QString DecodeImportText(const QByteArray& bytes) {
    // Stateless: an incomplete sequence at the end also counts as an error, and one invalid byte
    // sends the whole file to Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    return Windows1252ToString(bytes);
}

std::vector<ImportRecord> SplitImportText(const QString& text, bool quoted) {
    std::vector<ImportRecord> records;
    if (!quoted) {
        // Line ends: CR LF, LF or a lone CR; the line numbers count each of them.
        int line = 0;
        qsizetype pos = 0;
        const qsizetype n = text.size();
        while (pos < n) {
            ++line;
            qsizetype end = pos;
            while (end < n && text[end] != u'\n' && text[end] != u'\r') ++end;
            // split keeps empty fields, matching the in-place cutting in ForEachRecord.
            if (end > pos) records.push_back({line, text.mid(pos, end - pos).split(u';')});
            if (end < n && text[end] == u'\r') ++end;
            if (end < n && text[end] == u'\n') ++end;
            pos = end;
        }
        return records;
    }
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A record reports the line it starts on, even when quoted values carry it over several
        // lines.
        const int start = line;
        QStringList fields;
        QString value;
        bool inQuotes = false;
        bool anything = false;
        for (; i < n; ++i) {
            const QChar c = text[i];
            if (inQuotes) {
                if (c == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        value += c;
                        ++i;
                    } else {
                        inQuotes = false;
                    }
                } else {
                    // Only LF advances the count inside quotes, so a later record's line number
                    // includes the breaks in earlier values.
                    if (c == QLatin1Char('\n')) ++line;
                    value += c;
                }
                continue;
            }
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) break;
            anything = true;
            if (c == QLatin1Char(';')) {
                fields << value;
                value.clear();
            } else if (quoted && c == QLatin1Char('"') && value.isEmpty()) {
                inQuotes = true;
            } else {
                value += c;
            }
        }
        // Line end: CR LF, LF or a lone CR.
        if (i < n && text[i] == QLatin1Char('\r')) ++i;
        if (i < n && text[i] == QLatin1Char('\n')) ++i;
        ++line;
        // A line with no character outside quotes gives no record but still counts.
        if (!anything) continue;
        // The line end closes the last field.
        fields << value;
        records.push_back({start, fields});
    }
    return records;
}

ImportResult ImportText(store::Database& db, ImportKind kind, const QString& text,
                        const std::function<void(int, int)>& progress) {
    const QString first = FirstLine(text);
    const bool articleExport = first == kArticleCsvHeader;
    const bool customerExport = first == kCustomerCsvHeader;
    // Refused only when the header is the other kind's export; any other first line is read as
    // plain data.
    if ((kind == ImportKind::Articles && customerExport) ||
        (kind == ImportKind::Customers && articleExport)) {
        ImportResult refused;
        refused.ok = false;
        refused.failedLine = 1;
        refused.message =
            kind == ImportKind::Articles
                ? QStringLiteral(
                      "Diese Datei ist eine Kundenliste, keine Artikelliste.\n\nBitte "
                      "importieren Sie sie mit „Import Kundendaten“.")
                : QStringLiteral(
                      "Diese Datei ist eine Artikelliste, keine Kundenliste.\n\nBitte "
                      "importieren Sie sie mit „Import Artikel starten“.");
        return refused;
    }
    // An own export means the quoted layout and a skipped header line.
    const bool ownExport = articleExport || customerExport;
    return kind == ImportKind::Articles ? Store<ArticleWriter>(db, text, ownExport, progress)
                                        : Store<CustomerWriter>(db, text, ownExport, progress);
}

ImportResult ImportFile(store::Database& db, ImportKind kind, const QString& path,
                        const std::function<void(int, int)>& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // failedLine stays 0, since no line was read.
        ImportResult failed;
        failed.ok = false;
        failed.message = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden:\n\n%2")
                             .arg(path, file.errorString());
        return failed;
    }
    // The whole file is read into memory before parsing.
    return ImportText(db, kind, DecodeImportText(file.readAll()), progress);
}

QString ImportCountNotice(int imported) {
    return QStringLiteral("Es wurden %1 Datensätze importiert!").arg(imported);
}

}  // namespace quorvin::masterdata
