/*
 * Edits where the active company lives and how to reach its PostgreSQL server; both are kept per
 * company through the store location functions. Load fills the widgets from CompanyLocation and
 * CompanyServer. Typed collects the form, and Save writes it back. The move buttons do not move
 * any data themselves. They save the connection, keep the engine as it is, register the move with
 * RequestCompanyMove and restart the program. Number() reads User/actual on every call, so the
 * page always follows the currently active company.
 */
#include "admin/database_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/form_rows.h"
#include "store/company_move_request.h"
#include "store/location.h"

namespace quorvin::admin {

namespace {

// Turns a UTF-8 literal with umlauts into a QString.
QString S(const char* text) { return QString::fromUtf8(text); }

}  // namespace

DatabasePage::DatabasePage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    auto* layout = new QVBoxLayout(this);
    place_ = new QLabel;
    place_->setObjectName(QStringLiteral("databasePlace"));
    place_->setWordWrap(true);
    layout->addWidget(place_);

    auto* engine = new QGroupBox(S("Die Firma liegt"));
    auto* engineLayout = new QVBoxLayout(engine);
    file_ = new QRadioButton(S("in ihrer Firmendatei auf diesem Rechner (ein Arbeitsplatz)"));
    file_->setObjectName(QStringLiteral("engineFile"));
    server_ = new QRadioButton(S("auf einem PostgreSQL-Server (mehrere Arbeitsplätze)"));
    server_->setObjectName(QStringLiteral("engineServer"));
    engineLayout->addWidget(file_);
    engineLayout->addWidget(server_);
    layout->addWidget(engine);

    auto* connection = new QGroupBox(S("Verbindung zum PostgreSQL-Server"));
    auto* form = new QFormLayout(connection);
    host_ = AddLine(form, S("&Server:"), "serverHost");
    host_->setPlaceholderText(S("Rechnername oder IP-Adresse"));
    port_ = new QSpinBox;
    port_->setObjectName(QStringLiteral("serverPort"));
    // The port is limited to valid TCP ports, with 5432, PostgreSQL's usual port, as the default.
    port_->setRange(1, 65535);
    port_->setValue(5432);
    auto* portLabel = new QLabel(S("&Port:"));
    portLabel->setBuddy(port_);
    form->addRow(portLabel, port_);
    database_ = AddLine(form, S("&Datenbank:"), "serverDatabase");
    user_ = AddLine(form, S("&Benutzer:"), "serverUser");
    password_ = AddLine(form, S("Pass&wort:"), "serverPassword");
    password_->setEchoMode(QLineEdit::Password);
    sslMode_ = new QComboBox;
    sslMode_->setObjectName(QStringLiteral("serverSslMode"));
    // These are libpq sslmode values. The first entry, prefer, is also Load's fallback.
    sslMode_->addItems({S("prefer"), S("require"), S("verify-ca"), S("verify-full"), S("disable")});
    auto* sslLabel = new QLabel(S("&SSL-Modus:"));
    sslLabel->setBuddy(sslMode_);
    form->addRow(sslLabel, sslMode_);
    layout->addWidget(connection);

    auto* test = new QPushButton(S("Verbindung testen"));
    test->setObjectName(QStringLiteral("serverTest"));
    connect(test, &QPushButton::clicked, this, &DatabasePage::TestConnection);
    auto* toServer = new QPushButton(S("Firma auf den Server verschieben"));
    toServer->setObjectName(QStringLiteral("moveToServer"));
    // Both move buttons share AskForMove; the lambdas only pass the direction.
    connect(toServer, &QPushButton::clicked, this, [this] { AskForMove(true); });
    auto* toFile = new QPushButton(S("Firma vom Server in eine Datei holen"));
    toFile->setObjectName(QStringLiteral("moveToFile"));
    connect(toFile, &QPushButton::clicked, this, [this] { AskForMove(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addWidget(toServer);
    buttons->addWidget(toFile);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* note = new QLabel(S(
        "Eine andere Einstellung der Datenbank gilt ab dem nächsten Start. Ein leerer Server wird "
        "beim Start als neue Firma eingerichtet; eine vorhandene Firma bringt \"Firma auf den "
        "Server verschieben\" dorthin. Die Hilfe (F1) beschreibt die Einrichtung des Servers."));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
}

QString DatabasePage::Number() const {
    return CompanyNumber(ctx_.settings.ReadSetting(S("User"), S("actual")));
}

void DatabasePage::Load() {
    const store::Location where = store::CompanyLocation(ctx_.folder, ctx_.settings, Number());
    const store::ServerAddress a = store::CompanyServer(ctx_.settings, Number());
    place_->setText(S("Firma %1 liegt jetzt: %2").arg(Number(), where.Display()));
    (where.engine == store::Engine::Postgres ? server_ : file_)->setChecked(true);
    host_->setText(a.host);
    port_->setValue(a.port);
    database_->setText(a.database);
    user_->setText(a.user);
    password_->setText(a.password);
    const int ssl = sslMode_->findText(a.sslMode);
    // An empty or unknown stored mode falls back to index 0, prefer.
    sslMode_->setCurrentIndex(ssl >= 0 ? ssl : 0);
}

store::ServerAddress DatabasePage::Typed() const {
    store::ServerAddress a;
    // Host, database and user are trimmed, but the password is not, because spaces in it count.
    a.host = host_->text().trimmed();
    a.port = port_->value();
    a.database = database_->text().trimmed();
    a.user = user_->text().trimmed();
    a.password = password_->text();
    a.sslMode = sslMode_->currentText();
    return a;
}

void DatabasePage::Save() {
    const store::ServerAddress a = Typed();
    // The connection is kept also for a company in its file (for a later move).
    store::WriteCompanyLocation(ctx_.settings, Number(), store::Location::Server(a));
    // The order of the two writes matters: the File write comes second and becomes the location in
    // effect. Swapping them would leave the company set to the server.
    if (!server_->isChecked())
        store::WriteCompanyLocation(ctx_.settings, Number(),
                                    store::Location::File(ctx_.folder.CompanyFile(Number())));
}

void DatabasePage::TestConnection() {
    const store::ServerAddress a = Typed();
    // An empty error text means that the connection succeeded.
    const QString error = store::CheckServerConnection(a);
    if (error.isEmpty()) {
        ctx_.ui.ShowNotice(S("Die Verbindung zur %1 steht.")
                               .arg(store::Location::Server(a).Display()));
    } else {
        ctx_.ui.Message(error, S("Verbindung testen"), MessageKind::Error);
    }
}

void DatabasePage::AskForMove(bool toServer) {
    const store::Location where = store::CompanyLocation(ctx_.folder, ctx_.settings, Number());
    // Example: asking to move to the server while the company is already on Postgres only shows a
    // notice and changes nothing.
    if (toServer == (where.engine == store::Engine::Postgres)) {
        ctx_.ui.ShowNotice(toServer ? S("Die Firma liegt bereits auf dem Server.")
                                    : S("Die Firma liegt bereits in ihrer Firmendatei."));
        return;
    }
    // Only the database field is required before a move to the server; the connection itself is
    // not tested here.
    if (toServer && database_->text().trimmed().isEmpty()) {
        ctx_.ui.ShowNotice(S("Bitte tragen Sie zuerst die Verbindung zum Server ein und testen "
                             "Sie sie."));
        return;
    }
    const QString question =
        toServer ? S("Die Firma wird jetzt in die leere Datenbank auf dem Server verschoben.\n\n"
                     "Quorvin wird dafür beendet und danach neu gestartet; beenden Sie Quorvin "
                     "vorher auf allen anderen Arbeitsplätzen. Fortfahren?")
                 : S("Die Firma wird jetzt vom Server in ihre Firmendatei geholt.\n\nQuorvin wird "
                     "dafür beendet und danach neu gestartet; beenden Sie Quorvin vorher auf allen "
                     "anderen Arbeitsplätzen. Fortfahren?");
    if (!ctx_.ui.AskYesNo(question, S("Firma verschieben"))) return;
    // The connection as typed, but the company stays where it is until the move has succeeded.
    const bool wasServer = where.engine == store::Engine::Postgres;
    // The radio buttons are reset to the current engine, so Save writes the current location
    // rather than the target one.
    server_->setChecked(wasServer);
    file_->setChecked(!wasServer);
    Save();
    store::RequestCompanyMove(ctx_.settings, Number(),
                              toServer ? store::MoveDirection::ToServer
                                       : store::MoveDirection::ToFile);
    // Without a window manager no restart follows; the saved settings and the move request still
    // stay in place.
    if (ctx_.windows) ctx_.windows->RestartProgram();
}

}  // namespace quorvin::admin
