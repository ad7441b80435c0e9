#pragma once

#include <QString>
#include <QUrl>

namespace quorvin {

class Ui;

// Shows a web address or a local page (the help) in the desktop's browser. When the page is
// missing or no browser takes it, tells the user where to find it and returns false; `what`
// names it in the accusative ("die Hilfe").
bool OpenInBrowser(Ui& ui, const QUrl& url, const QString& what);

}  // namespace quorvin
