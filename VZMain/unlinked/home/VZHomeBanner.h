#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class KSImageView;
class KSPagedContainer;

// The carousel at the top of the earlier home page: one cover a page, swiped page by page, with
// a row of dots (the current one white). A tap on a cover reports its index.
class VZHomeBanner : public QWidget {
    Q_OBJECT
public:
    explicit VZHomeBanner(QWidget* parent = nullptr);

    void setImageURLStringsGroup(const QStringList& addresses);
    QStringList imageURLStringsGroup() const { return m_addresses; }
    int currentIndex() const;
    KSImageView* imageView(int index) const;
    std::function<void(int index)> clickItemOperationBlock;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Dots;
    QStringList m_addresses;
    QPointer<KSPagedContainer> m_pages;
    QList<KSImageView*> m_images;
    Dots* m_dots = nullptr;
    QPoint m_pressAt;
};
