#pragma once

#include "records/VZListModel.h"
#include "ui/KSTableViewCell.h"

class QLabel;
class KSImageView;

// A search result row: cover, name, update line, introduction and the source tag; the
// change-of-source page also shows its current-source mark.
class VZSearchListTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZSearchListTableCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZSearchListTableCell"); }

    KSImageView* imgView = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblAutor = nullptr;
    QLabel* lblType = nullptr;
    QLabel* lblCurrentYuan = nullptr;

    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model);
    void prepareForReuse() override;

protected:
    void layoutParts() override;

private:
    VZListModelPtr m_model;
};
