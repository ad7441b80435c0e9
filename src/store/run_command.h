#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

// Runs one user command; an unexpected error ends the command with the error notice and the
// program goes on. Returns false when the command ended in an error.
inline bool RunCommand(Ui& ui, const QString& context, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const DbError& e) {
        ui.ShowErrorNotice(context, e.Message());
    } catch (const std::exception& e) {
        ui.ShowErrorNotice(context, QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace quorvin::store
