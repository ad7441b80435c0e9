#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin {
class Settings;
}

namespace quorvin::masterdata {

// One row of `artikel`.
struct Article {
    qint64 id = 0;
    QString artikelnummer;
    QString artikelname;
    QString beschreibung;
    QString ve;
    double preis = 0.0;
    double preis2 = 0.0;
    double ekpreis = 0.0;
    QString da;
    QString mindest;
    QString warengruppe;
    qint64 lieferant = 0;
};

// The columns every article query reads, in the order ReadArticle expects.
QString ArticleColumns();
// Reads the current row of a query that selected ArticleColumns().
Article ReadArticle(const QSqlQuery& query);
std::optional<Article> LoadArticle(store::Database& db, qint64 id);

// Small businesses and subcontractors show no VAT: their rate fields stay locked.
bool VatRateLocked(const Settings& settings);

// The title-click sort direction; the article and supplier windows turn one shared flag.
class TitleClickDirection {
  public:
    explicit TitleClickDirection(bool firstAscending) : nextAscending_(firstAscending) {}
    // The direction of this click; the next click gets the other one.
    bool Turn() {
        const bool ascending = nextAscending_;
        nextAscending_ = !nextAscending_;
        return ascending;
    }

  private:
    bool nextAscending_;
};

// What the detail fields of the article window hold, as typed.
struct ArticleEdit {
    QString artikelnummer;
    QString artikelname;
    QString beschreibung;
    QString ve;
    QString preis;
    QString preis2;
    QString ekpreis;
    QString mindest;
    QString warengruppe;
    qint64 lieferant = 0;
    bool operator==(const ArticleEdit&) const = default;
};
ArticleEdit EditOf(const Article& article);
// Writes the edited fields of one article. A price that is not a number is refused with a
// message and nothing is written.
bool SaveArticleEdit(store::Database& db, Ui& ui, qint64 id, const ArticleEdit& edit);

QString PriceHelpText();
void ShowPriceHelp(Ui& ui);

// "Artikel einlagern": adds the typed amount to the stock. False when nothing changed.
bool BookStockIntake(store::Database& db, Ui& ui, qint64 articleId);

// "Berechnen": price 1 = purchase price plus the margin in percent, to the cent. False when
// nothing changed.
bool CalculateSalesPrice(store::Database& db, Ui& ui, qint64 articleId, const QString& marginText);

// "Artikel auf Bestellliste": one reorder row for the article's supplier. False when nothing was
// written (no supplier, cancelled).
bool AddToReorderList(store::Database& db, Ui& ui, qint64 articleId);

// "Mehrwertsteueranpassung": every article of one rate gets another. The number of articles
// changed, or nullopt when the user stopped or an answer was refused.
std::optional<int> AdjustVatRate(store::Database& db, Ui& ui);

// Deleting articles: each asks first. True when something was deleted.
bool DeleteArticle(store::Database& db, Ui& ui, qint64 articleId);
bool DeleteAllArticles(store::Database& db, Ui& ui);

struct ProductGroup {
    qint64 id = 0;
    QString name;
    QString Display() const;
};
// Every group, ordered by name.
std::vector<ProductGroup> LoadProductGroups(store::Database& db);
// Each name once, ordered: what the new-article dialog offers.
QStringList LoadProductGroupNames(store::Database& db);
inline const QString kDefaultGroup = QStringLiteral("Allgemein");
// "Neue Warengruppe": true when a group was added.
bool AddProductGroup(store::Database& db, Ui& ui);
// "Warengruppe löschen": every group of that name; "Allgemein" stays. True when deleted.
bool DeleteProductGroup(store::Database& db, Ui& ui, const QString& name);

struct SupplierChoice {
    qint64 id = 0;
    QString text;  // company and name
};
// Every supplier; ordered by company when `byCompany`, else by key.
std::vector<SupplierChoice> LoadSupplierChoices(store::Database& db, bool byCompany);

}  // namespace quorvin::masterdata
