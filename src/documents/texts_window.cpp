/*
 * Builds the modal dialog for configuring texts. A tree on the left picks a page of a stacked
 * widget on the right, and each tree item stores its page index under kPageRole. Each memo page
 * edits one column of the fixed texts held in texts_ and sets textsDirty_ when it changes. The two
 * block-list pages each pair a grid over a TableEditModel with a name field and a content editor
 * below it, and these write into the grid's current row. Fixed texts reach the database only
 * through WritePendingAndRequery, which done() runs on every close. Block deletes are written at
 * once. LoadAll refills everything; it runs at construction, on each show and after each
 * successful write.
 */
#include "documents/texts_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "documents/record_navigator.h"
#include "store/run_command.h"

namespace quorvin::documents {

namespace {

// Tree-item data role holding the index in pages_ that the item shows. Every group item holds 0,
// the picture page.
constexpr int kPageRole = Qt::UserRole + 1;

// The picture of the group pages: a sheet of paper with lines of text.
QPixmap SheetPicture() {
    // The canvas is 220 by 280 pixels. The sheet is drawn inset from its edges so the 2-pixel
    // border and the rounded corners fit.
    QPixmap pixmap(220, 280);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x90, 0x9a, 0xa8), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(20, 10, 180, 250), 6, 6);
    p.setPen(QPen(QColor(0x3c, 0x6e, 0xb4), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(45, 45, 120, 45);
    p.setPen(QPen(QColor(0xb8, 0xc0, 0xcc), 4, Qt::SolidLine, Qt::RoundCap));
    // Eight body lines, 20 pixels apart, starting at y=80. Every third line (i = 2 and i = 5)
    // stops at x=130 instead of 175, like the short last line of a paragraph.
    for (int i = 0; i < 8; ++i) {
        const int y = 80 + i * 20;
        p.drawLine(45, y, i % 3 == 2 ? 130 : 175, y);
    }
    return pixmap;
}

}  // namespace

TForm5::TForm5(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("Texte konfigurieren"));
    setModal(true);

    tree_ = new QTreeWidget;
    tree_->setHeaderHidden(true);
    tree_->setAccessibleName(QStringLiteral("Textarten"));
    tree_->setMinimumWidth(220);
    pages_ = new QStackedWidget;

    // The order of the addWidget calls fixes the page indices that BuildTree and SelectPage use.
    // Index 0 is the picture, 1 and 2 are t1 and t2, 3 and 4 are the block lists, 5 to 7 are t5 to
    // t7, and 8 to 11 are t8, t9, t10 and t3. Inserting a page here shifts every later index.
    pages_->addWidget(PicturePage());  // 0
    pages_->addWidget(MemoPage(QStringLiteral("Text nach der Anrede"), QStringLiteral("t1")));
    pages_->addWidget(MemoPage(QStringLiteral("Abschließender Text - Sie brauchen Keinen Namen "
                                              "und keine Grußformel angeben!"),
                               QStringLiteral("t2")));
    // before_ and closing_ are members of the dialog, so the pointers to them that BlockListPage
    // captures in its lambdas stay valid for as long as the dialog exists.
    pages_->addWidget(BlockListPage(before_, TextBlockList::BeforePositions,
                                    QStringLiteral("Text nach der Anrede")));  // 3
    pages_->addWidget(BlockListPage(closing_, TextBlockList::Closing,
                                    QStringLiteral("Abschließender Text nach den "
                                                   "Kontoinformationen - Sie benötigen Keinen "
                                                   "Namen\nund keine Grußformel.")));  // 4
    pages_->addWidget(
        MemoPage(QStringLiteral("Text bei Zahlungserinnerung"), QStringLiteral("t5")));
    pages_->addWidget(
        MemoPage(QStringLiteral("Text bei der ersten Mahnung"), QStringLiteral("t6")));
    pages_->addWidget(
        MemoPage(QStringLiteral("Text bei der zweiten Mahnung"), QStringLiteral("t7")));
    pages_->addWidget(MemoPage(QStringLiteral("Rechnungsemail - Sie brauchen Keinen Namen und "
                                              "keine Grußformel angeben!"),
                               QStringLiteral("t8")));
    pages_->addWidget(MemoPage(QStringLiteral("Angebotsemail - Sie brauchen Keinen Namen und "
                                              "keine Grußformel angeben!"),
                               QStringLiteral("t9")));
    pages_->addWidget(MemoPage(QStringLiteral("Zahlungserinnerungsemail - Sie brauchen Keinen "
                                              "Namen und keine Grußformel angeben!"),
                               QStringLiteral("t10")));
    pages_->addWidget(MemoPage(QStringLiteral("Gutschriftsmail - Sie brauchen Keinen Namen und "
                                              "keine Grußformel angeben!"),
                               QStringLiteral("t3")));  // 11
    BuildTree();

    auto* close = new QPushButton(QStringLiteral("Beenden"));
    // Beenden goes through accept(), which ends in done(), so pending edits are written before the
    // dialog closes.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    body->addWidget(tree_);
    body->addWidget(pages_, 1);
    layout->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Group items carry page 0, so clicking a group shows the picture page. A null current item is
    // ignored.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) pages_->setCurrentIndex(item->data(0, kPageRole).toInt());
    });

    // Return in a field must not press a button; Tab leaves a text field as in every other one.
    for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    for (auto* edit : findChildren<QPlainTextEdit*>()) edit->setTabChangesFocus(true);
    resize(900, 560);
    // The texts are loaded here so the memos and grids are filled before the first show; showEvent
    // loads them again.
    LoadAll();
}

TForm5::~TForm5() = default;

void TForm5::BuildTree() {
    struct Entry {
        const char* caption;
        int page;
        std::vector<std::pair<const char*, int>> children;
    };
    // Each child's page number must match the position at which its page was added to pages_ in
    // the constructor. The captions here are separate from the labels on the pages themselves.
    const Entry entries[] = {
        {"Angebotstexte", 0, {{"Text nach der Anrede", 1}, {"Abschließender Text", 2}}},
        {"Rechnungstexte", 0, {{"Text nach Anrede", 3}, {"Abschließender Text", 4}}},
        {"Mahnungstexte", 0, {{"Zahlungserinnerung", 5}, {"1. Mahnung", 6}, {"2. Mahnung", 7}}},
        {"E-Mailtexte",
         0,
         {{"Rechnungsmail", 8},
          {"Angebotsmail", 9},
          {"Zahlungserinnerungsmail", 10},
          {"Gutschriftsmail", 11}}},
    };
    for (const Entry& e : entries) {
        // The captions contain umlauts and are stored as UTF-8 literals, so they are converted
        // with fromUtf8.
        auto* group = new QTreeWidgetItem(tree_, {QString::fromUtf8(e.caption)});
        group->setData(0, kPageRole, e.page);
        for (const auto& [caption, page] : e.children) {
            auto* child = new QTreeWidgetItem(group, {QString::fromUtf8(caption)});
            child->setData(0, kPageRole, page);
        }
    }
    tree_->expandAll();
}

QWidget* TForm5::PicturePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* picture = new QLabel;
    picture->setPixmap(SheetPicture());
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Bild"));
    // The label shows only a picture, so the accessible description carries the hint to pick a
    // text on the left.
    picture->setAccessibleDescription(
        QStringLiteral("Wählen Sie links einen Text aus, um ihn zu bearbeiten."));
    layout->addWidget(picture, 1);
    return page;
}

QWidget* TForm5::MemoPage(const QString& label, const QString& column) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(label);
    caption->setWordWrap(true);
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(column);
    caption->setBuddy(memo);
    layout->addWidget(caption);
    layout->addWidget(memo, 1);
    // memos_ maps each column name to its editor. LoadAll walks this map to fill every memo from
    // texts_.
    memos_.insert(column, memo);
    // While LoadAll fills the memos, loadingTexts_ is set, so setPlainText does not mark the texts
    // dirty. Any other change copies the whole text into texts_ under this memo's column.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, column] {
        if (loadingTexts_) return;
        texts_[column] = memo->toPlainText();
        textsDirty_ = true;
    });
    return page;
}

QWidget* TForm5::BlockListPage(BlockPage& b, TextBlockList list, const QString& label) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(label);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    // No parent is passed, so the model is owned by the BlockPage's unique_ptr rather than by the
    // Qt object tree.
    b.model = MakeTextBlockModel(ctx_.db, list);
    b.view = new QTableView;
    b.view->setObjectName(TextBlockTable(list));
    b.view->setModel(b.model.get());
    // Column 2, Inhalt, is hidden in the grid. Its text is edited in the content editor below the
    // grid.
    b.view->setColumnHidden(2, true);
    b.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    b.view->setSelectionMode(QAbstractItemView::SingleSelection);
    // In-cell editing is turned off, so the name and content fields below are the only way to
    // change a row.
    b.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    b.view->verticalHeader()->hide();
    b.view->verticalHeader()->setDefaultSectionSize(b.view->fontMetrics().height() + 10);
    b.view->horizontalHeader()->setStretchLastSection(true);
    b.view->setColumnWidth(0, 60);
    caption->setBuddy(b.view);
    layout->addWidget(b.view, 1);

    auto* form = new QFormLayout;
    b.name = new QLineEdit;
    // This limit matches the 255-character cap the model gives the Beschr column.
    b.name->setMaxLength(255);
    b.content = new QPlainTextEdit;
    form->addRow(QStringLiteral("Bezeichnung des Rechnungstextes"), b.name);
    form->addRow(QStringLiteral("Rechnungstext"), b.content);
    layout->addLayout(form, 1);

    b.add = new QPushButton(QStringLiteral("Neuer Eintrag"));
    b.remove = new QPushButton(QStringLiteral("Eintrag löschen"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b.add);
    buttons->addWidget(b.remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The lambdas capture a pointer to the member BlockPage. It lives exactly as long as the
    // dialog, which is also the context object of each connection.
    BlockPage* bp = &b;
    // Rows are written when the user moves to another block; this call ties that to this view and
    // model.
    PostWhenRowChanges(b.view, b.model.get(), ctx_.ui);
    connect(b.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, bp] { ShowBlock(*bp); });
    // After a reload or a removed row, the current index may have moved or become invalid, so the
    // fields are shown again for whatever row is now current.
    connect(b.model.get(), &QAbstractItemModel::modelReset, this, [this, bp] { ShowBlock(*bp); });
    connect(b.model.get(), &QAbstractItemModel::rowsRemoved, this, [this, bp] { ShowBlock(*bp); });
    // textEdited fires only when the user types, not when ShowBlock calls setText, so this handler
    // needs no loading guard.
    connect(b.name, &QLineEdit::textEdited, this, [bp](const QString& text) {
        bp->model->SetValue(bp->view->currentIndex().row(), QStringLiteral("Beschr"), text);
    });
    // textChanged also fires on setPlainText. ShowBlock sets loading during its refresh so the
    // shown text is not written back as an edit.
    connect(b.content, &QPlainTextEdit::textChanged, this, [bp] {
        if (bp->loading) return;
        bp->model->SetValue(bp->view->currentIndex().row(), QStringLiteral("Inhalt"),
                            bp->content->toPlainText());
    });
    connect(b.add, &QPushButton::clicked, this, [this, bp] {
        // The new row goes where the current one is; leaving that one writes it first.
        const int at = std::max(0, bp->view->currentIndex().row());
        const int row = bp->model->InsertEmptyRow(std::min(at, bp->model->rowCount()));
        // The new row is made current at column 1 because column 0 (ID) is read-only and column 2
        // is hidden.
        bp->view->setCurrentIndex(bp->model->index(row, 1));
        // rowsInserted is not connected to ShowBlock, so the fields are refreshed here for the new
        // row.
        ShowBlock(*bp);
        bp->name->setFocus();
    });
    connect(b.remove, &QPushButton::clicked, this, [this, bp] {
        const int row = bp->view->currentIndex().row();
        if (row < 0) return;
        // Unlike the other edits, Delete writes to the table immediately. It runs inside
        // RunCommand under the caption shown to the user.
        store::RunCommand(ctx_.ui, QStringLiteral("Eintrag löschen"),
                          [&] { bp->model->Delete(row); });
        // The fields are refreshed afterwards whether or not the delete succeeded.
        ShowBlock(*bp);
    });
    return page;
}

void TForm5::SelectPage(int page) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        // Only leaf items are matched, because every group item carries page 0. Page 0, or an
        // index no leaf has, matches nothing and leaves the selection unchanged.
        if ((*it)->childCount() == 0 && (*it)->data(0, kPageRole).toInt() == page) {
            tree_->setCurrentItem(*it);
            return;
        }
    }
}

void TForm5::ShowBlock(BlockPage& b) {
    const int row = b.view->currentIndex().row();
    // The current index can be -1, or beyond the last row after a delete or a dropped new row, so
    // the range is checked before any value is read.
    const bool has = row >= 0 && row < b.model->rowCount();
    // loading stays set across both setters so the content editor's textChanged handler does not
    // write the shown text into the model.
    b.loading = true;
    b.name->setText(has ? b.model->Value(row, QStringLiteral("Beschr")).toString() : QString());
    b.content->setPlainText(has ? b.model->Value(row, QStringLiteral("Inhalt")).toString()
                                : QString());
    b.loading = false;
    // With no row, the fields and the delete button are disabled, so typing or deleting has no row
    // to act on.
    b.name->setEnabled(has);
    b.content->setEnabled(has);
    b.remove->setEnabled(has);
}

void TForm5::LoadAll() {
    // The fixed texts and both grids are loaded inside one RunCommand under a single caption.
    store::RunCommand(ctx_.ui, QStringLiteral("Texte laden"), [&] {
        texts_ = LoadFixedTexts(ctx_.db);
        // loadingTexts_ silences the memo handlers while the memos are filled. textsDirty_ is
        // cleared afterwards because the memos now match the database.
        loadingTexts_ = true;
        for (auto it = memos_.cbegin(); it != memos_.cend(); ++it)
            it.value()->setPlainText(texts_.value(it.key()));
        loadingTexts_ = false;
        textsDirty_ = false;
        for (BlockPage* b : {&before_, &closing_}) {
            // Reload drops any pending block edits, which is why WritePendingAndRequery posts them
            // before calling LoadAll.
            b->model->Reload();
            // When the list has rows, the first one becomes current. Otherwise ShowBlock disables
            // the fields.
            if (b->model->rowCount() > 0) b->view->setCurrentIndex(b->model->index(0, 1));
            ShowBlock(*b);
        }
    });
}

bool TForm5::WritePendingAndRequery() {
    const bool written = store::RunCommand(ctx_.ui, QStringLiteral("Texte speichern"), [&] {
        // The fixed texts are saved only when a memo changed since the last load. Each block model
        // then posts every edited row, and new rows left empty are dropped.
        if (textsDirty_) SaveFixedTexts(ctx_.db, texts_);
        textsDirty_ = false;
        before_.model->PostAll();
        closing_.model->PostAll();
    });
    // On failure nothing is reloaded, so the memos and grids keep the unsaved edits.
    if (!written) return false;
    // After a successful write, everything is read again, so new rows show the keys they were
    // given and the fields show what the database now holds.
    LoadAll();
    return true;
}

void TForm5::done(int result) {
    // Every way of closing writes what is still pending; a failed write keeps the window open.
    if (!WritePendingAndRequery()) return;
    QDialog::done(result);
}

void TForm5::showEvent(QShowEvent* event) {
    // The texts are reloaded on every show, so a reopened window shows blocks added meanwhile, for
    // example by the dialogs that call SelectPage. Edits from the last session were already
    // written by done().
    LoadAll();
    tree_->expandAll();
    // On the first show no item is current, so the first group is selected, which shows the
    // picture page.
    if (!tree_->currentItem()) tree_->setCurrentItem(tree_->topLevelItem(0));
    QDialog::showEvent(event);
}

}  // namespace quorvin::documents
