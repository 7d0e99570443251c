#pragma once

#include "ui/KSCollectionViewCell.h"

class QLabel;

// One episode of the video page's grid: its name on a light grey tile; the current episode in red.
class VZVideoCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    explicit VZVideoCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZVideoCell"); }

    QLabel* nameLab = nullptr;
    void setName(const QString& name, bool current);
    bool isCurrent() const { return m_current; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitFont();
    QString m_name;
    bool m_current = false;
};
