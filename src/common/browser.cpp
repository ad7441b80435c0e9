/*
 * Opens a URL in the desktop browser through QDesktopServices, after checking that a local file
 * exists. Either failure shows a German notice through Ui, naming the page and its path or
 * address, and returns false.
 */
#include "common/browser.h"

#include <QDesktopServices>
#include <QFileInfo>

#include "common/ui.h"

namespace quorvin {

bool OpenInBrowser(Ui& ui, const QUrl& url, const QString& what) {
    // Local files are shown as a plain path and other URLs as full text, so the notice shows what
    // the user can type or open.
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        ui.ShowNotice(QStringLiteral("Die Seite für %1 fehlt in dieser Installation:\n\n%2")
                          .arg(what, shown));
        return false;
    }
    if (QDesktopServices::openUrl(url)) return true;
    ui.ShowNotice(QStringLiteral("Es konnte kein Webbrowser gestartet werden, um %1 anzuzeigen.\n\n"
                                 "Bitte öffnen Sie diese Adresse selbst in einem Browser:\n%2")
                      .arg(what, shown));
    return false;
}

}  // namespace quorvin
