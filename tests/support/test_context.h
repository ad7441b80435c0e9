#pragma once

#include "common/app_context.h"
#include "fake_ui.h"
#include "test_folder.h"

namespace quorvin::test {

// A company file, a scripted user and the context a window is created with. The context holds
// the file's connection: check what a later start sees through a second connection
// (store::Database::Open(file.path())), not through CompanyFile::Reopen.
struct TestContext {
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
};

}  // namespace quorvin::test
