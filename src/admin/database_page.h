#pragma once

#include <QWidget>

#include "common/app_context.h"
#include "store/location.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace quorvin::admin {

// The settings page "Datenbank": where the active company lives (its file or a PostgreSQL
// server), the server connection, the connection test and the moves between file and server.
class DatabasePage : public QWidget {
    Q_OBJECT
  public:
    explicit DatabasePage(AppContext& ctx, QWidget* parent = nullptr);

    // Reads and writes config.ini's section of the active company.
    void Load();
    void Save();

  private:
    void TestConnection();
    void AskForMove(bool toServer);
    QString Number() const;
    store::ServerAddress Typed() const;

    AppContext& ctx_;
    QLabel* place_ = nullptr;
    QRadioButton* file_ = nullptr;
    QRadioButton* server_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* sslMode_ = nullptr;
};

}  // namespace quorvin::admin
