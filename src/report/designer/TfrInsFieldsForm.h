// The database-field window: the report's datasets and the dictionary's variable categories, with
// the fields or variables of the chosen one; entries are dragged onto the page as text objects.
#pragma once

#include "report/engine/BandEngine.h"

#include <QWidget>

#include <string>

class QListWidget;

namespace vantaro {

class TfrReport;

// The drag's data type: the entry's reference as UTF-8.
inline constexpr const char* kFieldMimeType = "application/x-vantaro-field";

class TfrInsFieldsForm : public QWidget {
public:
    TfrInsFieldsForm(TfrReport& report, QWidget* parent);
    ~TfrInsFieldsForm() override;
    // Refills the lists from the dictionary (datasets of the owner's queries outside a preparation).
    void Refill();
    QListWidget* Sources() const { return sources_; }
    QListWidget* Items() const { return items_; }
    // The reference of the chosen entry: dataset + "." + quoted field, or a variable's name.
    std::string Reference() const;

private:
    void Fill(int source);
    TfrReport& report_;
    TfrDesignContext context_;
    QListWidget* sources_ = nullptr;
    QListWidget* items_ = nullptr;
    int categoriesFrom_ = 0;
};

} // namespace vantaro
