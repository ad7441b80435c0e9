#include "app/planning_windows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "app/todo_list.h"
#include "store/run_command.h"

namespace quorvin::app {

namespace {

// Priority and status are picked by their texts; the list stores their numbers.
class ChoiceDelegate : public QStyledItemDelegate {
  public:
    // Combo row i stands for stored value i, so the texts must be listed in value order starting
    // at 0.
    ChoiceDelegate(QStringList texts, QObject* parent)
        : QStyledItemDelegate(parent), texts_(std::move(texts)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* box = new QComboBox(parent);
        box->addItems(texts_);
        box->setAccessibleName(
            index.model()->headerData(index.column(), Qt::Horizontal).toString());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex());
    }

  private:
    QStringList texts_;
};

// Calls text for 0 to count-1: with count 5 the list holds the texts for values 0 to 4.
QStringList Texts(QString (*text)(int), int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << text(i);
    return list;
}

}  // namespace

Tfrm_planer::Tfrm_planer(AppContext&, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Planer"));
    resize(640, 480);
}

Tfrm_todo::Tfrm_todo(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(QStringLiteral("Todo-Liste"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* notice = new QLabel(QStringLiteral(
        "Die ToDo-Liste wird nicht weiter gepflegt - zum abschliessen der bestehenden Aufgaben "
        "können Sie hier noch die Liste bearbeiten!"));
    notice->setWordWrap(true);
    layout->addWidget(notice);
    layout->addWidget(new QLabel(
        QStringLiteral("Mit der Taste Einfg können Sie einen neuen Eintrag hinzufügen!")));
    view_ = new QTableView;
    view_->setAccessibleName(QStringLiteral("Todo-Liste"));
    layout->addWidget(view_);
    store::RunCommand(ctx_.ui, QStringLiteral("Todo-Liste öffnen"), [&] {
        connection_ = store::Database::Open(ctx_.db.Where());
        model_ = new TodoListModel(*connection_, this);
        view_->setModel(model_);
        view_->setItemDelegateForColumn(
            TodoListModel::Priority,
            new ChoiceDelegate(Texts(&TodoListModel::PriorityText, 5), view_));
        view_->setItemDelegateForColumn(
            TodoListModel::Status, new ChoiceDelegate(Texts(&TodoListModel::StatusText, 4), view_));
        view_->hideColumn(TodoListModel::Key);
        view_->hideColumn(TodoListModel::Resource);
        view_->horizontalHeader()->setSectionResizeMode(TodoListModel::Subject,
                                                        QHeaderView::Stretch);
    });
}

// The model is a child of this dialog, but children are deleted only by the QObject base, after
// connection_ has already been destroyed with the members; deleting the model here reverses that
// order.
Tfrm_todo::~Tfrm_todo() {
    delete model_;  // before its connection goes
    model_ = nullptr;
}

void Tfrm_todo::showEvent(QShowEvent* event) {
    if (model_) model_->select();
    QDialog::showEvent(event);
}

void Tfrm_todo::keyPressEvent(QKeyEvent* event) {
    // Insert falls through to the dialog when the model could not be built.
    if (event->key() == Qt::Key_Insert && model_) {
        model_->AddEntry();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quorvin::app
