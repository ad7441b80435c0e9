#pragma once

#include <QDialog>
#include <QList>
#include <QSslCertificate>

#include "common/app_context.h"

class QAction;
class QLabel;
class QUrl;
class QVBoxLayout;
class QWebEngineView;
class QWebEngineProfile;

namespace quorvin::receivables {

// True for a page of the configured portal reached over https: only such a page gets the user's
// log-in values.
bool IsPortalPage(const Settings& settings, const QUrl& url);

// "Inkassomodul Internetbereich": the collection service's portal in an embedded browser. It logs
// in with the stored access data and points the user to the collection file on the upload page.
class Tportal : public QDialog {
    Q_OBJECT
  public:
    explicit Tportal(AppContext& ctx, QWidget* parent = nullptr);
    ~Tportal() override;

    // The browser, created at first use so that the program starts without it.
    QWebEngineView* View();
    QAction* ConnectAction() const { return connect_; }
    QAction* LoginAction() const { return login_; }
    QAction* RegisterAction() const { return register_; }
    QLabel* SecurityPanel() const { return security_; }
    QLabel* ProgressPanel() const { return progress_; }
    QLabel* InternetPanel() const { return internet_; }

    // "Einloggen": fills the log-in form of the current page and submits it.
    void LogIn();
    void ShowStartPage();

  signals:
    // After the page-load handling (log-in, upload page, logged-out page) has run.
    void PageHandled(const QUrl& url);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void UpdateAccessState(bool tell);
    void CheckInternet();
    void PageLoaded(bool ok);
    void ShowProgress(int percent);
    void LoadTrustedCertificates();
    QVBoxLayout* layout_;

    AppContext& ctx_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QAction* connect_;
    QAction* disconnect_;
    QAction* login_;
    QAction* register_;
    QLabel* security_;
    QLabel* progress_;
    QLabel* internet_;
    QList<QSslCertificate> trusted_;
};

}  // namespace quorvin::receivables
