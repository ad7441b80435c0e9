/*
 * Builds a modal dialog with a plain text editor and one button that accepts it. Clear, SetText
 * and Text pass straight through to the editor, and every showing puts the keyboard focus into it.
 */
#include "documents/description_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvin::documents {

TForm71::TForm71(AppContext&, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm71"));
    setWindowTitle(QStringLiteral("Beschreibung des Artikels"));
    setModal(true);
    memo_ = new QPlainTextEdit(this);
    memo_->setAccessibleName(QStringLiteral("Beschreibung"));
    // Tab moves the focus on to the button instead of typing a tab character into the text.
    memo_->setTabChangesFocus(true);
    auto* take = new QPushButton(QStringLiteral("Beschreibung übernehmen"), this);
    take->setAutoDefault(false);
    connect(take, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addWidget(take, 0, Qt::AlignRight);
    resize(480, 300);
}

void TForm71::Clear() { memo_->clear(); }

QString TForm71::Text() const { return memo_->toPlainText(); }

void TForm71::SetText(const QString& text) { memo_->setPlainText(text); }

void TForm71::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs after the base show on each showing, so typing goes into the text at once.
    memo_->setFocus();
}

}  // namespace quorvin::documents
