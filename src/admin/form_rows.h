#pragma once

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace quorvin::admin {

// A captioned line edit in a form; the caption's mnemonic focuses it.
inline QLineEdit* AddLine(QFormLayout* form, const QString& caption, const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    auto* label = new QLabel(caption);
    label->setBuddy(edit);
    form->addRow(label, edit);
    return edit;
}

}  // namespace quorvin::admin
