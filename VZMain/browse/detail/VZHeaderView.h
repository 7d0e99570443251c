#pragma once

#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QWidget>

class QLabel;
class KSImageView;

// The detail page's header: cover, name, author and the update state of the title.
class VZHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit VZHeaderView(QWidget* parent = nullptr);

    KSImageView* backImgView = nullptr;
    QLabel* vzcomic_NameLab = nullptr;
    QLabel* vzcomic_AuthorLab = nullptr;
    QLabel* updateTimeLab = nullptr;

    VZConfigPtr vzSconfig;
    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VZListModelPtr m_model;
};
