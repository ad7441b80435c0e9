/*
 * Stands up the editor's windows as real widgets and replaces each modal run with a scripted step,
 * so a test states in advance what the user does in each window. Find builds a window by name the
 * first time it is asked for and keeps it for later calls. OpenModal shows that window, runs the
 * oldest queued step for its name, hides it again and returns the step's result as the dialog
 * result. Then queues steps per window name, AllStepsUsed checks afterwards that none were left
 * over, and opened records every window shown. The free functions build steps for the article
 * picker, the description dialog and the customer chooser; WaitFor polls the event loop until a
 * condition holds.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "common/app_context.h"
#include "documents/article_selection_window.h"
#include "documents/customer_selection_window.h"
#include "documents/description_dialog.h"
#include "documents/payment_terms_window.h"
#include "documents/texts_window.h"
#include "masterdata/customer_list.h"
#include "masterdata/new_article_dialog.h"
#include "masterdata/new_customer_dialog.h"

namespace quorvin::test {

// The windows the editor reaches, created for real. Showing one "modally" shows it, runs the
// next scripted step on it (what the user does there) and hides it again; a window shown
// without a scripted step fails the test.
class EditorWindows : public WindowRegistry {
  public:
    using Step = std::function<int(QWidget*)>;

    // The context is held by reference and handed to every window built, so it must outlive this
    // registry and all its windows.
    explicit EditorWindows(AppContext& ctx) : ctx_(ctx) {}

    // A cached window is returned as is, so state a step leaves in it carries over to the next
    // showing; otherwise each name is compared in turn and at most one matches.
    QWidget* Find(const QString& name) override {
        if (auto it = windows_.find(name); it != windows_.end()) return it->second.get();
        std::unique_ptr<QWidget> w;
        if (name == QLatin1String("TForm9")) w = std::make_unique<documents::TForm9>(ctx_);
        if (name == QLatin1String("TFormel9")) w = std::make_unique<documents::TFormel9>(ctx_);
        if (name == QLatin1String("TForm71")) w = std::make_unique<documents::TForm71>(ctx_);
        if (name == QLatin1String("Tform_kundenanlage"))
            w = std::make_unique<masterdata::Tform_kundenanlage>(ctx_);
        if (name == QLatin1String("Tform_artikelanlage"))
            w = std::make_unique<masterdata::Tform_artikelanlage>(ctx_);
        if (name == QLatin1String("Tfrm_zahlbedingungen"))
            w = std::make_unique<documents::Tfrm_zahlbedingungen>(ctx_);
        if (name == QLatin1String("TForm5")) w = std::make_unique<documents::TForm5>(ctx_);
        // An unknown name yields nullptr and is not cached, so asking again tries again.
        if (!w) return nullptr;
        QWidget* raw = w.get();
        windows_.emplace(name, std::move(w));
        return raw;
    }
    // Work windows go through the same scripted path as modal ones, so they also need a queued
    // step.
    int OpenWork(const QString& name) override { return OpenModal(name); }
    int OpenModal(const QString& name) override {
        QWidget* w = Find(name);
        // A name Find cannot build counts as a cancelled dialog and is neither recorded nor
        // consumes a step.
        if (!w) return QDialog::Rejected;
        opened << name;
        w->show();
        // Lets the shown window handle its pending show and paint events before the step touches
        // it.
        QCoreApplication::processEvents();
        // operator[] creates an empty queue for a name never scripted, which then takes the
        // failure branch below.
        auto& steps = steps_[name];
        int result = QDialog::Rejected;
        if (steps.empty()) {
            ADD_FAILURE() << "window shown without a scripted step: " << name.toStdString();
        } else {
            result = steps.front()(w);
            steps.pop_front();
        }
        // Hidden after every step, so the next OpenModal for the same name shows it afresh.
        w->hide();
        return result;
    }

    // Steps for one name run first in, first out, one per showing.
    void Then(const QString& name, Step step) { steps_[name].push_back(std::move(step)); }
    // True only when every queue has been emptied; a queue created empty by an unscripted showing
    // also counts as used.
    bool AllStepsUsed() const {
        for (const auto& [name, steps] : steps_)
            if (!steps.empty()) return false;
        return true;
    }

    // Every successful showing in order, with repeats, so a test can check which windows appeared
    // and how often.
    QStringList opened;

  private:
    AppContext& ctx_;
    // Owns each built window; they are destroyed with the registry.
    std::map<QString, std::unique_ptr<QWidget>> windows_;
    std::map<QString, std::deque<Step>> steps_;
};

// Waits for `done` while the events run.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    // Re-checks `done` after event batches of at most 20 ms until it holds or `ms` milliseconds
    // have passed.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Checked once more, so a condition that became true during the last batch still counts.
    return done();
}

// What the user does in the dialogs the editor shows.
inline EditorWindows::Step PickArticles(std::vector<qint64> ids) {
    // For each id, in order, picks the first listed row with that id; an id with no row is
    // reported and skipped, then TakeAll is called and the dialog's result returned.
    return [ids](QWidget* w) {
        auto* dialog = qobject_cast<documents::TFormel9*>(w);
        for (const qint64 id : ids) {
            bool picked = false;
            // Selection is re-read on every row, so rows change by an earlier pick are seen.
            for (int row = 0; row < dialog->Selection().Count(); ++row) {
                if (dialog->Selection().At(row).id == id) {
                    dialog->PickAt(row, 1);
                    picked = true;
                    break;
                }
            }
            EXPECT_TRUE(picked) << "article " << id << " not listed";
        }
        dialog->TakeAll();
        return dialog->result();
    };
}

inline EditorWindows::Step Describe(const QString& text) {
    return [text](QWidget* w) {
        auto* dialog = qobject_cast<documents::TForm71*>(w);
        dialog->SetText(text);
        dialog->accept();
        return dialog->result();
    };
}

inline EditorWindows::Step ChooseCustomer(qint64 id) {
    return [id](QWidget* w) {
        auto* dialog = qobject_cast<documents::TForm9*>(w);
        // The row list is only searched once loading has finished; on a timeout the search still
        // runs on what is there.
        EXPECT_TRUE(WaitFor([&] { return !dialog->Loading(); }));
        // There is no break, so when several rows carry the id the last one stays current.
        for (int row = 0; row < dialog->Proxy()->rowCount(); ++row) {
            if (dialog->Proxy()->RowAt(row)->id == id) {
                dialog->List()->setCurrentIndex(dialog->Proxy()->index(row, 0));
            }
        }
        // Confirms the dialog itself maps the current row back to the wanted id before it is
        // accepted.
        EXPECT_EQ(dialog->ChosenCustomerId(), id);
        dialog->accept();
        return dialog->result();
    };
}

}  // namespace quorvin::test
