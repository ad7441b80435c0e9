/*
 * Hosts the collection service portal in an embedded browser that View creates on first use. The
 * menu actions load portal addresses from the settings, and PageLoaded dispatches on each finished
 * page. The logged-out page returns to the local start page, the log-in page is filled by LogIn,
 * the access-request page gets a text, and any other portal page gets the upload script. Values
 * reach the page scripts through ScriptCall, and the stored access data is sent only to pages that
 * IsPortalPage accepts. Certificate errors are overridden only for certificates in trusted_, which
 * is loaded from the settings on each show.
 */
#include "receivables/portal_window.h"

#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QNetworkInformation>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "platform/collection_service.h"
#include "receivables/collection.h"

namespace quorvin::receivables {

namespace inkasso = platform::inkasso;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const char kTitle[] = "Inkassomodul Internetbereich";

// Values reach the page as one JSON object literal, never as pieces of script text.
QString ScriptCall(const char* function, const QJsonObject& args) {
    // The function expression is called at once with the object as its argument. For example,
    // kAccessRequestScript with {"text":"x"} becomes "(function (a) {...})({"text":"x"})".
    return QStringLiteral("(%1)(%2)")
        .arg(QString::fromUtf8(function),
             QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
}

// The script fills the inputs whose names match the configured user and password field names. The
// first other input whose value equals the configured button caption becomes the submitter, and
// requestSubmit is used when the browser offers it. It returns null when there is no document,
// which LogIn reports as an error.
const char kLogInScript[] = R"JS(function (a) {
  if (!document || !document.documentElement) return null;
  var inputs = document.getElementsByTagName('input');
  var button = null;
  for (var i = 0; i < inputs.length; i++) {
    var e = inputs[i];
    if (e.name === a.userField) e.value = a.user;
    else if (e.name === a.passwordField) e.value = a.password;
    else if (!button && e.value === a.button) button = e;
  }
  if (button && button.form) {
    if (button.form.requestSubmit) button.form.requestSubmit(button); else button.form.submit();
  }
  return document.title || '';
})JS";

// The script returns null when the page has no csv_file input, so the caller can tell the upload
// page apart. When the claim_type list has more than three entries, the entry at index 3 is
// selected and a change event is fired. Any error from that step is swallowed, so the file input
// still gets the focus.
const char kUploadScript[] = R"JS(function (a) {
  var file = document.getElementsByName('csv_file');
  if (!file.length || file[0].tagName.toLowerCase() !== 'input') return null;
  try {
    var type = document.getElementById('claim_type') || document.getElementsByName('claim_type')[0];
    if (type && type.options && type.options.length > 3) {
      type.selectedIndex = 3;
      type.dispatchEvent(new Event('change', {bubbles: true}));
    }
  } catch (e) {}
  file[0].focus();
  return document.title || '';
})JS";

// Only sets the request text; the boolean result is not read by its caller.
const char kAccessRequestScript[] = R"JS(function (a) {
  var field = document.getElementById('jform_request');
  if (field) field.value = a.text;
  return !!field;
})JS";

QString StoredUser(const Settings& s) {
    return s.ReadSetting(QStringLiteral("Inkasso"), QStringLiteral("user")).trimmed();
}

bool SameAddress(const QUrl& a, const QString& b) {
    return a.adjusted(QUrl::StripTrailingSlash) == QUrl(b).adjusted(QUrl::StripTrailingSlash);
}

}  // namespace

bool IsPortalPage(const Settings& settings, const QUrl& url) {
    // Only https addresses with a host can match; about: start pages and plain http never do.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    // The path is ignored. The host is compared without regard to case and the port with 443 as
    // its default, so a URL with explicit port 443 matches a configured address that has no port.
    for (const QString& address : {inkasso::links(settings), inkasso::LoginPage(settings)}) {
        const QUrl portal(address);
        if (portal.scheme() == QLatin1String("https") &&
            url.host().compare(portal.host(), Qt::CaseInsensitive) == 0 &&
            url.port(443) == portal.port(443))
            return true;
    }
    return false;
}

Tportal::Tportal(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tportal"));
    setWindowTitle(S(kTitle));
    setModal(true);
    setWindowState(Qt::WindowMaximized);

    auto* menus = new QMenuBar;
    QMenu* module = menus->addMenu(S("Inkassomodul"));
    connect_ = module->addAction(S("Verbindung aufbauen"), this,
                                 [this] { View()->load(QUrl(inkasso::links(ctx_.settings))); });
    disconnect_ = module->addAction(S("Verbindung trennen"), this, [this] {
        // Stopping first keeps a page still loading from replacing the start page afterwards.
        View()->stop();
        ShowStartPage();
    });
    module->addSeparator();
    module->addAction(S("Modul beenden"), this, &QDialog::accept);
    QMenu* area = menus->addMenu(S("Inkassobereich"));
    login_ = area->addAction(S("Einloggen"), this, &Tportal::LogIn);
    area->addSeparator();
    area->addAction(S("Ihre Zugangsdaten"), this, [this] {
        // Opened over the portal; hiding a modal window would end it.
        if (ctx_.windows) ctx_.windows->OpenModal(S("Tinkassozugang"));
        // The access dialog may have changed the stored data, so the actions are re-enabled
        // without showing the notice again.
        UpdateAccessState(false);
    });
    QMenu* registration = menus->addMenu(S("Neuanmeldung"));
    register_ = registration->addAction(S("Neuanmeldung durchführen"), this, [this] {
        View()->load(QUrl(inkasso::neuanmeldung(ctx_.settings)));
    });

    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    security_ = new QLabel;
    progress_ = new QLabel;
    internet_ = new QLabel;
    security_->setAccessibleDescription(S("Verbindungssicherheit"));
    progress_->setAccessibleDescription(S("Ladefortschritt"));
    internet_->setAccessibleDescription(S("Internetverbindung"));
    status->addWidget(security_, 1);
    status->addWidget(progress_, 1);
    status->addWidget(internet_, 1);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setMenuBar(menus);
    layout_->addWidget(status);

    resize(1100, 800);
}

QWebEngineView* Tportal::View() {
    // The view is created once; every later call returns the same view.
    if (view_) return view_;
    // The browser's own sandbox refuses to start for root; a root session gets none.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    profile_ = new QWebEngineProfile(this);  // off the record: nothing of the portal is kept
    profile_->setHttpUserAgent(inkasso::UserAgent());
    view_ = new QWebEngineView;
    // The page is a child of the view and uses the dialog's profile, so the view and page must be
    // deleted before the profile.
    view_->setPage(new QWebEnginePage(profile_, view_));
    view_->setAccessibleName(S("Inkassoportal"));

    // Index 0 places the browser above the status bar, which was added in the constructor.
    layout_->insertWidget(0, view_, 1);
    connect(view_, &QWebEngineView::loadFinished, this, &Tportal::PageLoaded);
    connect(view_, &QWebEngineView::loadProgress, this, &Tportal::ShowProgress);
    connect(view_->page(), &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) {
                // The error is copied because accepting or rejecting needs a non-const object.
                // Only an overridable error whose first certificate in the chain is listed in
                // trusted_ is accepted; every other error is rejected.
                QWebEngineCertificateError e = error;
                const auto chain = e.certificateChain();
                if (e.isOverridable() && !chain.isEmpty() && trusted_.contains(chain.first()))
                    e.acceptCertificate();
                else
                    e.rejectCertificate();
            });
    return view_;
}

Tportal::~Tportal() {
    // The page belongs to the profile's lifetime; it must go first.
    delete view_;
}

void Tportal::LoadTrustedCertificates() {
    // The list is cleared first, so removing the setting between two shows also removes the extra
    // trust.
    trusted_.clear();
    // A certificate the collection service is trusted with besides the system's (a private
    // portal or a test server).
    const QString file =
        ctx_.settings.ReadSetting(QStringLiteral("Inkasso"), QStringLiteral("cafile"), QString())
            .trimmed();
    if (file.isEmpty()) return;
    // A relative name is resolved against the program folder.
    const QString path = QDir::isAbsolutePath(file) ? file : ctx_.folder.File(file);
    // A missing or unreadable file yields an empty list, which leaves only the system's
    // certificates trusted.
    trusted_ = QSslCertificate::fromPath(path, QSsl::Pem);
}

void Tportal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restores from the window system do not repeat the start sequence or reload the start page.
    if (event->spontaneous()) return;
    if (!(windowState() & Qt::WindowMaximized)) setWindowState(windowState() | Qt::WindowMaximized);
    // Once the window stands on the screen, so that its notices appear over it.
    QTimer::singleShot(0, this, [this] {
        // A window of its own, not a child of the collection area: bring it to the front.
        raise();
        activateWindow();
        LoadTrustedCertificates();
        // Pages may change the title, so each show resets it.
        setWindowTitle(S(kTitle));
        CheckInternet();
        ShowStartPage();
        UpdateAccessState(true);
    });
}

void Tportal::CheckInternet() {
    bool online = true;  // when the system cannot tell, the portal's own page will
    // If no backend can be loaded, online stays true; a reachability of Local counts as offline.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) {
        const auto reach = QNetworkInformation::instance()->reachability();
        online = reach != QNetworkInformation::Reachability::Disconnected &&
                 reach != QNetworkInformation::Reachability::Local;
    }
    if (online) {
        internet_->setText(S("Internetverbindung aktiv!"));
    } else {
        internet_->setText(S("Keine Internetverbindung aktiv!"));
        ctx_.ui.Message(S("Bitte stellen Sie eine Internetverbindung her!"),
                        S("Inkassomodul Statusmitteilung"), MessageKind::Warning);
    }
}

void Tportal::ShowStartPage() {
    // The about:blank base makes PageLoaded treat the start page as local and run no scripts on
    // it.
    View()->setHtml(inkasso::startseite(ctx_.settings), QUrl(S("about:blank")));
}

void Tportal::UpdateAccessState(bool tell) {
    // Both a user name and a password must be stored. Registration is offered only while either
    // one is missing, and log-in and connect only while both are present.
    const bool haveAccess =
        !StoredUser(ctx_.settings).isEmpty() && !ReadPortalPassword(ctx_.settings).isEmpty();
    register_->setEnabled(!haveAccess);
    login_->setEnabled(haveAccess);
    connect_->setEnabled(haveAccess);
    if (!haveAccess && tell) {
        ctx_.ui.ShowNotice(
            S("Bitte geben Sie Ihre Zugangsdaten ein - oder führen eine Neuanmeldung durch!"));
    }
}

void Tportal::LogIn() {
    const QUrl url = View()->url();
    if (!IsPortalPage(ctx_.settings, url)) return;  // another site never gets the access data
    const QJsonObject args{{S("userField"), inkasso::loginfeld(ctx_.settings)},
                           {S("passwordField"), inkasso::loginpasswort(ctx_.settings)},
                           {S("button"), inkasso::loginbutton(ctx_.settings)},
                           {S("user"), StoredUser(ctx_.settings)},
                           {S("password"), ReadPortalPassword(ctx_.settings)}};
    // An invalid or null result means the script found no document or could not run, so the user
    // gets an error notice.
    view_->page()->runJavaScript(ScriptCall(kLogInScript, args), [this](const QVariant& title) {
        if (!title.isValid() || title.isNull()) {
            ctx_.ui.ShowNotice(S("Fehler - Bitte beim Support melden!"));
            return;
        }
        // An empty title leaves the window title unchanged.
        if (!title.toString().isEmpty()) setWindowTitle(title.toString());
    });
}

void Tportal::ShowProgress(int percent) {
    // Values outside 0 to 100 clear the panel instead of showing a percentage.
    if (percent < 0 || percent > 100) {
        progress_->clear();
        return;
    }
    // The no-break spaces keep the dots together with the text.
    progress_->setText(QStringLiteral("%1%  geladen\u00A0\u00A0...").arg(percent));
}

void Tportal::PageLoaded(bool ok) {
    // Progress is cleared on every finish, and the security panel follows the scheme of the page
    // that actually loaded.
    progress_->clear();
    const QUrl url = view_->url();
    security_->setText(url.scheme() == QLatin1String("https") ? S("Sichere Verbindung (SSL)")
                                                              : S("Unsichere Verbindung"));
    // Failed loads and local about: or data: pages, such as the start page, get no scripts.
    if (!ok || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")) {
        emit PageHandled(url);
        return;
    }
    // When the portal reports the logout, the browser goes back to the local start page.
    if (SameAddress(url, inkasso::LoggedOutPage(ctx_.settings))) {
        view_->stop();
        ShowStartPage();
        emit PageHandled(url);
        return;
    }
    // There is no return here, so a log-in page that is also a portal page still goes on to the
    // upload check below.
    if (SameAddress(url, inkasso::LoginPage(ctx_.settings))) LogIn();
    if (SameAddress(url, inkasso::AccessRequestPage(ctx_.settings))) {
        // This script's result is not awaited, and PageHandled for this page is emitted further
        // down.
        view_->page()->runJavaScript(ScriptCall(
            kAccessRequestScript,
            {{S("text"), S("Inkassofunktion in der Software Quorvin Rechnungsprogramm von ") +
                             inkasso::MakerAddress()}}));
    }
    // Pages outside the portal get the signal but no upload script.
    if (!IsPortalPage(ctx_.settings, url)) {
        emit PageHandled(url);
        return;
    }
    // The URL is captured because PageHandled is emitted only inside the callback, after the
    // upload script has finished.
    view_->page()->runJavaScript(ScriptCall(kUploadScript, {}), [this, url](const QVariant& title) {
        if (title.isValid() && !title.isNull()) {
            if (!title.toString().isEmpty()) setWindowTitle(title.toString());
            // The message appears only when the script found the csv_file input, that is, on the
            // upload page.
            ctx_.ui.Message(S("Sie finden die Inkassodatei unter ") +
                                QDir::toNativeSeparators(ctx_.folder.File(S("inkasso.csv"))),
                            S(kTitle), MessageKind::Information);
        }
        emit PageHandled(url);
    });
}

}  // namespace quorvin::receivables
