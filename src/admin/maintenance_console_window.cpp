/*
 * Lets support staff type database statements and run them with the button or Ctrl+Return.
 * RunStatements passes the whole text and the database reference kept from construction to
 * RunMaintenanceScript. The results it returns come back one per statement and are written to the
 * read-only log as a prompt line plus an outcome line each. The rows of a query are copied into a
 * standard item model that a read-only table shows. The statement field, log and grid share one
 * vertical splitter below a note on how transactions are handled.
 */
#include "admin/maintenance_console_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "admin/maintenance_console.h"

namespace quorvin::admin {

MaintenanceConsole::MaintenanceConsole(store::Database& db, QWidget* parent)
    : QDialog(parent), db_(db) {
    setObjectName(QStringLiteral("MaintenanceConsole"));
    setWindowTitle(QStringLiteral("Befehlseingabe"));
    resize(900, 640);

    auto* prompt = new QLabel(QStringLiteral("Befehl eingeben:"));
    statement_ = new QPlainTextEdit;
    statement_->setObjectName(QStringLiteral("statement"));
    // Tab moves focus to the next widget instead of typing a tab character into the statement.
    statement_->setTabChangesFocus(true);
    prompt->setBuddy(statement_);
    auto* run = new QPushButton(QStringLiteral("Ausführen"));
    run->setObjectName(QStringLiteral("run"));
    run->setToolTip(QStringLiteral("Führt die Befehle aus (Strg+Eingabe)"));
    connect(run, &QPushButton::clicked, this, &MaintenanceConsole::RunStatements);
    // Parented to the dialog, the shortcut works wherever focus is inside it, including the
    // multi-line statement field, where Return alone only inserts a line break.
    auto* key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), this);
    connect(key, &QShortcut::activated, this, &MaintenanceConsole::RunStatements);
    auto* close = new QPushButton(QStringLiteral("Schließen"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    log_ = new QPlainTextEdit;
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    log_->setAccessibleName(QStringLiteral("Ergebnis der Befehle"));
    // Parented to the dialog, so it lives as long as the dialog does.
    model_ = new QStandardItemModel(this);
    grid_ = new QTableView;
    grid_->setObjectName(QStringLiteral("result"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setAccessibleName(QStringLiteral("Ergebniszeilen"));
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(prompt);
    topLayout->addWidget(statement_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addStretch();
    buttons->addWidget(close);
    topLayout->addLayout(buttons);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(top);
    split->addWidget(log_);
    split->addWidget(grid_);
    // Index 2 is the grid, so extra height on resize goes to the result rows rather than to the
    // statement or the log.
    split->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Jeder Befehl läuft in seiner eigenen Transaktion: ein fehlerfreier Befehl wird "
        "gespeichert, ein fehlerhafter ändert nichts und beendet die Ausführung."));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(split, 1);
    statement_->setFocus();
}

void MaintenanceConsole::RunStatements() {
    const std::vector<StatementResult> results =
        RunMaintenanceScript(db_, statement_->toPlainText());
    // No result at all means the script produced no statement; the grid keeps what it showed
    // before.
    if (results.empty()) {
        log_->setPlainText(QStringLiteral("Kein Befehl eingegeben."));
        return;
    }
    QStringList lines;
    // Points into results; with several row-returning statements, the last one's rows end up in
    // the grid.
    const StatementResult* shown = nullptr;
    for (const StatementResult& r : results) {
        lines << QStringLiteral("> ") + r.statement;
        if (!r.ok) {
            lines << QStringLiteral("Fehler: ") + r.error;
        } else if (r.returnsRows) {
            // A query returning 3 rows without truncation logs "Befehl ausgeführt! 3 Zeile(n)";
            // when truncated is set, the note naming kMaxConsoleRows is appended.
            lines << QStringLiteral("Befehl ausgeführt! %1 Zeile(n)%2")
                         .arg(r.rows.size())
                         .arg(r.truncated ? QStringLiteral(" (nur die ersten %1 werden gezeigt)")
                                                .arg(kMaxConsoleRows)
                                          : QString());
            shown = &r;
        } else {
            lines << QStringLiteral("Befehl ausgeführt! %1 Zeile(n) geändert").arg(r.changed);
        }
    }
    log_->setPlainText(lines.join(QLatin1Char('\n')));
    // Without a successful query the grid keeps its previous contents.
    if (!shown) return;
    // clear() also drops the header labels, so they are set again from the columns of the query
    // being shown.
    model_->clear();
    model_->setHorizontalHeaderLabels(shown->columns);
    for (const QVariantList& row : shown->rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : row) {
            auto* item =
                new QStandardItem(value.isNull() ? QStringLiteral("NULL") : value.toString());
            item->setEditable(false);
            items << item;
        }
        model_->appendRow(items);
    }
}

}  // namespace quorvin::admin
