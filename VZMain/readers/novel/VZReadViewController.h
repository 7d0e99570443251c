#pragma once

#include "ui/KSViewController.h"

#include <QColor>

#include <memory>

class QLabel;
class VZPageReadModel;
class VZPageReadView;

// One page of a chapter on screen: its text, the chapter name and the page number. Edge pages
// (index −1 or the page count) show only the background and the labels.
class VZReadViewController : public KSViewController {
    Q_OBJECT
public:
    explicit VZReadViewController(QWidget* parent = nullptr);

    // Makes the page's subviews for a screen of that size (before the model is set).
    void loadUI(const QSizeF& screen);
    void setModel(const std::shared_ptr<const VZPageReadModel>& model, int lookBookIndex, int pageIndex);

    std::shared_ptr<const VZPageReadModel> model() const { return m_model; }
    int lookBookIndex() const { return m_lookBookIndex; }
    int pageIndex() const { return m_pageIndex; }
    VZPageReadView* readView() const { return m_readView; }
    QLabel* chapterNameLab() const { return m_chapterNameLab; }
    QLabel* numLab() const { return m_numLab; }
    QColor backColor() const { return m_backColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const VZPageReadModel> m_model;
    int m_lookBookIndex = 0;
    int m_pageIndex = 0;
    QColor m_backColor = Qt::white;
    VZPageReadView* m_readView = nullptr;
    QLabel* m_chapterNameLab = nullptr;
    QLabel* m_numLab = nullptr;
};
