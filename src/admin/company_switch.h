#pragma once

#include <QString>
#include <vector>

#include "common/program_folder.h"
#include "common/settings.h"

namespace quorvin::admin {

// The company files an installation keeps: data.qvd, data2.qvd … data8.qvd.
constexpr int kCompanySlots = 8;

struct CompanySlot {
    enum class State {
        Company,     // a company file; `name` is its adresse.a1 (may be empty)
        Missing,     // no file yet: choosing the slot makes the next start create it
        Unreadable,  // a file that is no readable company file; cannot be chosen
    };
    int number = 1;
    State state = State::Missing;
    QString name;
    QString detail;  // why an unreadable file was refused (the engine's words)
};

// Reads every slot's company name through its own read-only connection. No file is created or
// changed, and no journal is left behind beside a file that nobody had open.
// A slot whose company lives on a PostgreSQL server (config.ini) is read there; an empty server
// database counts as a new company.
std::vector<CompanySlot> ReadCompanySlots(const ProgramFolder& folder);
std::vector<CompanySlot> ReadCompanySlots(const ProgramFolder& folder, const Settings& settings);

// The company name of one file, read only. Throws std::runtime_error with the engine's words
// when the file is missing or no readable company file.
QString ReadCompanyName(const QString& path);

// The slot that runs now: User/actual, where an empty or unknown value means slot 1 as at start.
int ActiveSlot(const Settings& settings);

// The text of a slot in the list; the active one ends in " (aktiv)".
QString SlotCaption(const CompanySlot& slot, bool active);

// Makes the slot the active one for the next start (User/actual) and returns the notice to show
// before the restart. A slot whose file is unreadable is refused (empty result, nothing written).
QString ChooseCompany(const Settings& settings, const CompanySlot& slot);

}  // namespace quorvin::admin
