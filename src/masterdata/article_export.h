#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::masterdata {

class ArticleList;

// The first line of the article list file.
extern const QString kArticleCsvHeader;

// The article list as CSV: UTF-8 with byte-order mark, CR LF, ";" between values, a value
// quoted only when it holds ";", a quote or a line break. Throws std::runtime_error when the file
// cannot be written.
void WriteArticleCsv(store::Database& db, const QString& path);

// "Artikelliste (csv) speichern und an Excel senden": asks for the file, writes it. The written
// path, or an empty text when cancelled.
QString ExportArticleCsv(store::Database& db, Ui& ui, const QString& folder);

// "Artikelliste exportieren (HTML)": the visible columns of the list as shown.
QString ExportArticleHtml(Ui& ui, const ArticleList& list, const QString& currency,
                          const QString& folder);

}  // namespace quorvin::masterdata
