#include "app/password_window.h"
#include "app/planning_windows.h"
#include "app/window_registry.h"

namespace quorvin::app {

namespace {

// One line per window, in the order of creation at start. A window joins the program by giving
// its line a factory (usually &Make<ClassName>) and including its header above.
const WindowEntry kWindows[] = {
    {"Tform_mahnlauf", "Mahnungs-Modul", nullptr},
    {"Tform_MainWindow", "Internet-Update", nullptr},
    {"Tform_Message", "Bitte warten", nullptr},  // the waiting notice, owned by the Qt Ui
    {"TForm5", "Texte konfigurieren", nullptr},
    {"TForm7", "Firma wechseln", nullptr},
    {"TForm8", "Ihre Einstellungen", nullptr},
    {"TForm4", "Importe von Kunden- und Artikeldaten", nullptr},
    {"Tartikelhaupt", "Artikelverwaltung", nullptr},
    {"Tkundenhaupt", "Kundenverwaltung", nullptr},
    {"Tbankhaupt", "Bankdaten", nullptr},
    {"Tadressehaupt", "Adressdaten", nullptr},
    {"Tinkassohaupt", "Inkassobereich", nullptr},
    {"Tportal", "Inkassomodul Internetbereich", nullptr},
    {"Tinkassozugang", "Zugangsdaten", nullptr},
    {"Tschuldnerhaupt", "Schuldnerverwaltung", nullptr},
    {"Tauswertung", "Statistikbereich - Firmenfinanzen", nullptr},
    {"Tstatus", "Bitte warten ....", nullptr},
    {"TFormel9", "Artikelauswahl [mittels Doppelklick auf Posten / Artikel]", nullptr},
    {"TForm9", "Kundenauswahl", nullptr},
    {"TForm10", "Barcode-Druck", nullptr},
    {"Tdymoform", "Dymo-Modul @ Quorvin", nullptr},
    {"Tseiko_modul", "Seiko-Modul @ Quorvin", nullptr},
    {"Tbackupform", "Datenbankpflege", nullptr},
    {"Twizard_form", "Quorvin Startassistent", nullptr},
    {"Tlieferanten", "Lieferantenverwaltung", nullptr},
    {"Tform_telefon", "Bestellung per Telefon", nullptr},
    {"Tlaender", "Bitte das Land auswählen:", nullptr},
    {"Tform_auftrag", "Auftragsverwaltung", nullptr},
    {"Tform_uebersicht_rechnungen", "Übersicht Rechnungen", nullptr},
    {"Tfrm_erstellen", "Rechnungslegung", nullptr},
    {"Tfrm_gutschrift", "Gutschriften", nullptr},
    {"Tform_kundenanlage", "Neuen Kunden anlegen", nullptr},
    {"Tform_artikelanlage", "Neuen Artikel anlegen", nullptr},
    {"Tfrm_zahleingang", "Zahlungsmethoden", nullptr},
    {"Tfrm_gutschrift_wzrd", "Gutschrift erstellen", nullptr},
    {"Tfrm_rz_bed", "Rückzahlungsbedingungen bearbeiten", nullptr},
    {"Tfrm_passwort", "Passwortverwaltung", &Make<Tfrm_passwort>},
    {"Tfrm_planer", "Planer", &Make<Tfrm_planer>},
    {"Tfrm_todo", "Todo-Liste", &Make<Tfrm_todo>},
    {"Tfrm_dialog_zahlungseingang", "Zahlungseingang", nullptr},
    {"Tfrm_zahlbedingungen", "Zahlungsbedingungen", nullptr},
    {"TForm71", "Beschreibung des Artikels", nullptr},
    {"Tfrm_dsgvo", "Verarbeitungsverzeichnis", nullptr},
};

}  // namespace

std::span<const WindowEntry> WindowTable() { return kWindows; }

}  // namespace quorvin::app
