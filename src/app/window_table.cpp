/*
 * Lists every window of the program in one static table, which the registry walks to build windows
 * and to look them up. Each line pairs a class name and a caption with a factory. Most factories
 * are Make, which only calls the window's constructor with the context. A null factory leaves the
 * name known but never built. CreateAll builds the lines in the order given here, and Entry finds
 * a line only by its exact class name, so a name here must match the one that callers pass. Only
 * the customer window needs extra wiring, which MakeCustomerWindow does.
 */
#include "admin/company_switch_window.h"
#include "admin/processing_register_window.h"
#include "admin/settings_dialog.h"
#include "app/password_window.h"
#include "backup/backup_window.h"
#include "backup/wizard_window.h"
#include "devices/label_windows.h"
#include "documents/article_selection_window.h"
#include "einvoice/received_invoice_window.h"
#include "documents/customer_selection_window.h"
#include "documents/description_dialog.h"
#include "documents/payment_terms_window.h"
#include "documents/texts_window.h"
#include "invoicing/document_printing.h"
#include "invoicing/invoice_editor_window.h"
#include "invoicing/offer_window.h"
#include "masterdata/article_window.h"
#include "masterdata/bank_window.h"
#include "masterdata/country_picker_window.h"
#include "masterdata/import_window.h"
#include "masterdata/customer_window.h"
#include "masterdata/new_article_dialog.h"
#include "masterdata/new_customer_dialog.h"
#include "masterdata/own_address_window.h"
#include "masterdata/supplier_window.h"
#include "receivables/dunning_window.h"
#include "receivables/invoice_overview_window.h"
#include "receivables/payment_methods_window.h"
#include "receivables/credit_note_window.h"
#include "receivables/repayment_terms_window.h"
#include "receivables/statistics_window.h"
#include "receivables/collection_window.h"
#include "receivables/debtor_list_window.h"
#include "receivables/portal_access_dialog.h"
#include "receivables/portal_window.h"
#include "app/planning_windows.h"
#include "update/update_window.h"
#include "app/window_registry.h"

namespace quorvin::app {

namespace {

// The customer window reprints invoices through the invoice printing, which it cannot reach
// itself.
QWidget* MakeCustomerWindow(AppContext& ctx) {
    // The window is built first so that it can be handed to the printer below.
    auto* window = new masterdata::Tkundenhaupt(ctx);
    // The printer is owned through a shared pointer. The lambda below captures that pointer by
    // value, so the printer stays alive as long as the lambda or any copy of it, not just for the
    // scope of this function.
    auto printer = std::make_shared<invoicing::DocumentPrinter>(ctx, window);
    // A reprint request passes the invoice key and returns whatever ReprintInvoice returns, so the
    // window sees the printer's result.
    window->SetInvoiceReprint([printer](qint64 key) { return printer->ReprintInvoice(key); });
    // The registry wraps the returned window in a unique_ptr and owns it from then on.
    return window;
}

// One line per window, in the order of creation at start. A window joins the program by giving
// its line a factory (usually &Make<ClassName>) and including its header above.
const WindowEntry kWindows[] = {
    {"Tform_mahnlauf", "Mahnungs-Modul", &Make<receivables::Tform_mahnlauf>},
    {"Tform_MainWindow", "Internet-Update", &Make<update::Tform_MainWindow>},
    {"Tform_Message", "Bitte warten", nullptr},  // the waiting notice, owned by the Qt Ui
    {"TForm5", "Texte konfigurieren", &Make<documents::TForm5>},
    {"TForm7", "Firma wechseln", &Make<admin::TForm7>},
    {"TForm8", "Ihre Einstellungen", &Make<admin::TForm8>},
    {"TForm4", "Importe von Kunden- und Artikeldaten", &Make<masterdata::TForm4>},
    {"Tartikelhaupt", "Artikelverwaltung", &Make<masterdata::Tartikelhaupt>},
    {"Tkundenhaupt", "Kundenverwaltung", &MakeCustomerWindow},
    {"Tbankhaupt", "Bankdaten", &Make<masterdata::Tbankhaupt>},
    {"Tadressehaupt", "Adressdaten", &Make<masterdata::Tadressehaupt>},
    {"Tinkassohaupt", "Inkassobereich", &Make<receivables::Tinkassohaupt>},
    {"Tportal", "Inkassomodul Internetbereich", &Make<receivables::Tportal>},
    {"Tinkassozugang", "Zugangsdaten", &Make<receivables::Tinkassozugang>},
    {"Tschuldnerhaupt", "Schuldnerverwaltung", &Make<receivables::Tschuldnerhaupt>},
    {"Tauswertung", "Statistikbereich - Firmenfinanzen", &Make<receivables::Tauswertung>},
    {"Tstatus", "Bitte warten ....", &Make<masterdata::Tstatus>},
    {"TFormel9", "Artikelauswahl [mittels Doppelklick auf Posten / Artikel]",
     &Make<documents::TFormel9>},
    {"TForm9", "Kundenauswahl", &Make<documents::TForm9>},
    {"TForm10", "Barcode-Druck", &Make<devices::TForm10>},
    {"Tdymoform", "Dymo-Modul @ Quorvin", &Make<devices::Tdymoform>},
    {"Tseiko_modul", "Seiko-Modul @ Quorvin", &Make<devices::Tseiko_modul>},
    {"Tbackupform", "Datenbankpflege", &Make<backup::Tbackupform>},
    {"Twizard_form", "Quorvin Startassistent", &Make<backup::Twizard_form>},
    {"Tlieferanten", "Lieferantenverwaltung", &Make<masterdata::Tlieferanten>},
    {"Tform_telefon", "Bestellung per Telefon", nullptr},
    {"Tlaender", "Bitte das Land auswählen:", &Make<masterdata::Tlaender>},
    {"Tform_auftrag", "Auftragsverwaltung", &Make<invoicing::Tform_auftrag>},
    {"Tform_uebersicht_rechnungen", "Übersicht Rechnungen",
     &Make<receivables::Tform_uebersicht_rechnungen>},
    {"Tfrm_erstellen", "Rechnungslegung", &Make<invoicing::Tfrm_erstellen>},
    {"Tfrm_gutschrift", "Gutschriften", &Make<receivables::Tfrm_gutschrift>},
    {"Tform_kundenanlage", "Neuen Kunden anlegen", &Make<masterdata::Tform_kundenanlage>},
    {"Tform_artikelanlage", "Neuen Artikel anlegen", &Make<masterdata::Tform_artikelanlage>},
    {"Tfrm_zahleingang", "Zahlungsmethoden", &Make<receivables::Tfrm_zahleingang>},
    {"Tfrm_gutschrift_wzrd", "Gutschrift erstellen", &Make<receivables::Tfrm_gutschrift_wzrd>},
    {"Tfrm_rz_bed", "Rückzahlungsbedingungen bearbeiten", &Make<receivables::Tfrm_rz_bed>},
    {"Tfrm_passwort", "Passwortverwaltung", &Make<Tfrm_passwort>},
    {"Tfrm_planer", "Planer", &Make<Tfrm_planer>},
    {"Tfrm_todo", "Todo-Liste", &Make<Tfrm_todo>},
    {"Tfrm_dialog_zahlungseingang", "Zahlungseingang", nullptr},
    {"Tfrm_zahlbedingungen", "Zahlungsbedingungen", &Make<documents::Tfrm_zahlbedingungen>},
    {"TForm71", "Beschreibung des Artikels", &Make<documents::TForm71>},
    {"Terechnung_anzeigen", "E-Rechnung anzeigen", &Make<einvoice::Terechnung_anzeigen>},
    {"Tfrm_dsgvo", "Verarbeitungsverzeichnis", &Make<admin::Tfrm_dsgvo>},
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run. AppWindowRegistry takes
// it as its default table and reads the entries through it in place.
std::span<const WindowEntry> WindowTable() { return kWindows; }

}  // namespace quorvin::app
