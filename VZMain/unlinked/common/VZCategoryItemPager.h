#pragma once

#include "records/VZClassItem.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QList>
#include <QObject>

// Pages through one category item of a built-in source (a day of the update schedule, a
// ranking) by GET. The item is looked up by index on every load, so a replaced source or a new
// index takes effect at the next first page; an index past the source's items (or no source)
// gives an empty list that has no more data. Every first page starts a new generation: an
// answer of an earlier item or source that comes late is dropped.
class VZCategoryItemPager : public QObject {
    Q_OBJECT
public:
    enum class FooterState { Idle, NoMoreData };

    explicit VZCategoryItemPager(QObject* parent = nullptr);

    qint64 weekType = 0; // index of the category item
    VZConfigPtr vzconfig;
    QList<VZListModelPtr> dataArrs;
    qint64 pageNum = 0; // page of the last request

    // The category item at weekType; null when the source has no such item.
    VZClassItemPtr classItem() const;
    FooterState footerState() const { return m_footer; }
    bool isLoading() const { return m_loading; }
    quint64 generation() const { return m_generation; }

    // From the item's first page; the rows stay until the answer replaces them.
    void refresh();
    // The next page; nothing while a page is on its way or there is no more data.
    bool loadMore();
    // The engine's answer to a request of this generation and page (tests call it directly).
    void takeAnswer(quint64 generation, qint64 page, const QList<VZListModelPtr>& titles);

    // The title of row, only within the list.
    VZListModelPtr titleAt(qint64 row) const;

signals:
    void listChanged();
    void headerEnded();
    void footerStateChanged(VZCategoryItemPager::FooterState state);

private:
    void request();
    void setFooter(FooterState state);

    FooterState m_footer = FooterState::Idle;
    bool m_loading = false;
    quint64 m_generation = 0;
};
