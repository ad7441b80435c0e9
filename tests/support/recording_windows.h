#pragma once

#include <QStringList>
#include <QWidget>

#include "common/app_context.h"

namespace quorvin::test {

// Stands in for the program's window list: records which windows were opened (modally or as
// work windows) and has a widget for each name in `known` (for every name while `known` is
// empty), so that commands leading to those windows are enabled. With `caller` set it also
// notes whether that window was visible while another one was opened.
class RecordingWindows : public WindowRegistry {
  public:
    QWidget* Find(const QString& name) override {
        return known.isEmpty() || known.contains(name) ? &widget : nullptr;
    }
    int OpenWork(const QString& name) override { return Record(name); }
    int OpenModal(const QString& name) override { return Record(name); }

    QStringList known;
    QWidget widget;
    QStringList opened;
    QWidget* caller = nullptr;
    bool callerVisible = true;

  private:
    int Record(const QString& name) {
        opened << name;
        if (caller) callerVisible = caller->isVisible();
        return 0;
    }
};

}  // namespace quorvin::test
