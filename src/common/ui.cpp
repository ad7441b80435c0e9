/*
 * Builds the error dialog text: a fixed German lead-in, then the error message, a request to pass
 * it on to support, and last the context.
 */
#include "common/ui.h"

namespace quorvin {

QString ErrorNoticeText(const QString& context, const QString& error) {
    return QStringLiteral(
               "Ein Fehler beim Verarbeiten der aufgerufenen Funktion ist aufgetreten!\n\n"
               "Der Fehler hatte folgende Fehlermeldung:\n\n") +
           error +
           QStringLiteral("\n\nBitte geben Sie bei Fragen diese Fehlermeldung dem Support mit an!"
                          "\n\n") +
           context;
}

}  // namespace quorvin
