/*
 * Provides the shared base for invoice tests: a company file seeded with one payment term and one
 * opening and one closing text, and an InvoiceSession wired to a fake UI, a printer that records
 * its calls and a mail module that keeps messages instead of sending them. ScriptedDialogs answers
 * the editor's dialog calls from fields a test sets beforehand and counts how often the customer,
 * new-customer and new-article windows were asked for. Tests open a draft with OpenFor, add priced
 * positions with AddFree and then check rows in the file, the recorded printer calls or the kept
 * mails.
 */
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "devices/mail_module.h"
#include "fake_ui.h"
#include "invoicing/editor_commands.h"
#include "invoicing/invoice_output.h"
#include "invoicing/invoice_session.h"
#include "test_folder.h"

namespace quorvin::test {

// Records the calls of the save commands; the real report engine comes with its own issue.
class RecordingPrinter : public invoicing::InvoicePrinter {
  public:
    // The throw comes before anything is recorded, so a failed print leaves no entry in calls.
    bool PrintInvoice(qint64 key, invoicing::PrintMode mode) override {
        if (throwOnPrint) throw std::runtime_error("Drucker nicht bereit");
        // Entries read like "print 42" or "export 42" with the invoice key, so tests compare whole
        // lists of calls.
        calls << (mode == invoicing::PrintMode::Print ? QStringLiteral("print %1")
                                                      : QStringLiteral("export %1"))
                     .arg(key);
        // Print and export fail independently, letting a test make only one of them return false.
        return mode == invoicing::PrintMode::Print ? printSucceeds : exportSucceeds;
    }
    bool PrintDeliveryNote(qint64 key) override {
        calls << QStringLiteral("delivery %1").arg(key);
        return true;
    }
    // A fixed path; nothing is written there.
    QString ExportedPath() const override { return QStringLiteral("/tmp/~SMrechnung.pdf"); }

    QStringList calls;
    bool printSucceeds = true;
    bool exportSucceeds = true;
    bool throwOnPrint = false;
};

// Every message counts as sent and is kept in full in sent, in order of sending.
class RecordingMail : public devices::MailModule {
  public:
    devices::MailResult Send(const devices::MailMessage& message) override {
        sent.push_back(message);
        return devices::MailResult::Sent;
    }
    std::vector<devices::MailMessage> sent;
};

// The dialogs as a user would leave them: the picks, the typed description, the customer.
class ScriptedDialogs : public invoicing::EditorDialogs {
  public:
    // customerShown counts every call, including those that return an empty optional when no
    // customer is set.
    std::optional<qint64> ChooseCustomer() override {
        ++customerShown;
        return customer;
    }
    std::vector<qint64> ChooseArticles() override { return picks; }
    // Each call takes the next queued text; a call with nothing queued fails the test and returns
    // an empty string.
    QString AskDescription() override {
        if (descriptions.empty()) {
            ADD_FAILURE() << "unexpected description window";
            return {};
        }
        QString d = descriptions.front();
        descriptions.pop_front();
        return d;
    }
    void NewCustomer() override { ++newCustomerShown; }
    void NewArticle() override { ++newArticleShown; }

    std::optional<qint64> customer;
    std::vector<qint64> picks;
    std::deque<QString> descriptions;
    int customerShown = 0, newCustomerShown = 0, newArticleShown = 0;
};

// A company file with one payment term and one text of each kind, a scripted user and an
// invoice session on it.
class InvoiceTest : public ::testing::Test {
  protected:
    // The three inserted keys are kept so OpenFor can put them into each draft.
    InvoiceTest() {
        paymentTerm = file.Insert(QStringLiteral("zahl_bedingungen"),
                                  {{QStringLiteral("bedingung"), QStringLiteral("14 Tage netto")}});
        openingText = file.Insert(QStringLiteral("RG_TEXTE_VOR"),
                                  {{QStringLiteral("Beschr"), QStringLiteral("Standard")},
                                   {QStringLiteral("Inhalt"), QStringLiteral("Wir berechnen")}});
        closingText = file.Insert(QStringLiteral("RG_TEXTE"),
                                  {{QStringLiteral("Beschr"), QStringLiteral("Dank")},
                                   {QStringLiteral("Inhalt"), QStringLiteral("Vielen Dank")}});
        // Built last because it takes file, ui, printer and mail by reference; being declared
        // last, it is also destroyed before them.
        session = std::make_unique<invoicing::InvoiceSession>(
            file.db(), file.settings(), file.home().folder().DataFolder(), ui, printer, mail);
    }

    // Opens the editor for a customer with payment term and both texts chosen.
    void OpenFor(qint64 customer) {
        session->Open();
        // ASSERT_TRUE in a void helper only returns from OpenFor, so the calling test carries on
        // unless it checks for a fatal failure itself.
        ASSERT_TRUE(session->ChooseRecipient(customer));
        auto& d = session->Draft();
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
    }

    // Returns whatever AddPosition returns for the new position; the date is fixed, so results do
    // not depend on the day the test runs.
    qint64 AddFree(double quantity, double price, double rate, const QString& name = {},
                   const QString& articleNumber = {}) {
        invoicing::NewPosition p;
        // An empty name becomes "Posten".
        p.name = name.isEmpty() ? QStringLiteral("Posten") : name;
        p.articleNumber = articleNumber;
        p.date = QDate(2026, 3, 1);
        p.quantity = quantity;
        p.unitPrice = price;
        p.vatRate = rate;
        return session->AddPosition(p);
    }

    // Reads the first column of the query's result as a double.
    double Double(const QString& sql) { return file.Value(sql).toDouble(); }

    CompanyFile file;
    FakeUi ui;
    RecordingPrinter printer;
    RecordingMail mail;
    // Zero until the constructor has inserted the rows.
    qint64 paymentTerm = 0, openingText = 0, closingText = 0;
    std::unique_ptr<invoicing::InvoiceSession> session;
};

}  // namespace quorvin::test
