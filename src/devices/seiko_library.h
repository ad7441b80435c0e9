#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "devices/label_queue.h"

namespace quorvin::devices {

// The calls of the Smart Label Printer library, carried out by us: the drawing is collected and
// the label printed at the label type's size through a printer queue (the "port" here).
// Positions are printer dots (203 per inch); x −1 centres the item.
class SlpLabelLibrary {
  public:
    explicit SlpLabelLibrary(LabelQueue& queue) : queue_(queue) {}

    bool SLPSETPRINTER(int model, const QString& port);
    bool SLPSETLABELTYPE(int labelType, int orientation);
    bool SLPSETBARCODESTYLE(int symbology, int height);
    bool SLPDRAWBARCODEXY(int x, int y, const QString& data);
    int SLPCREATEFONT(const QString& face, int size, int style);  // 0: refused
    bool SLPDRAWTEXTXY(int x, int y, int font, const QString& text);
    bool SLPDELETEFONT(int font);
    // The job id, or 0 with LastError() set.
    int SLPPRINTLABEL(int copies);

    const QString& LastError() const { return lastError_; }
    // The label template the drawing makes (what SLPPRINTLABEL prints).
    QString LabelTemplate() const;

  private:
    struct Font {
        QString face;
        int size = 10;
        bool bold = false;
    };
    struct Item {
        bool barcode = false;
        int x = 0, y = 0;
        int font = 0;
        QString data;
    };
    bool Fail(const QString& why);

    LabelQueue& queue_;
    QString port_;
    int model_ = 0;
    int labelType_ = 0;
    int barcodeHeight_ = 100;
    QHash<int, Font> fonts_;
    int nextFont_ = 1;
    std::vector<Item> items_;
    QString lastError_;
};

struct SeikoChoice {
    QString caption;
    int code;
};
const std::vector<SeikoChoice>& SeikoModels();
const std::vector<SeikoChoice>& SeikoLabelTypes();

extern const QString kSeikoError;
extern const QString kSeikoNote;

}  // namespace quorvin::devices
