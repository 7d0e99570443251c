#pragma once

#include "engine/VZHTTPSession.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QList>
#include <QObject>
#include <QString>

// The paging of the categories tab: which category and page is next, what a page's answer does
// to the list, and when the list stops paging. A GET category pages only when its address holds
// "@"; a POST category keeps asking until it shows 20 titles or a page comes back empty.
class VZClassListPager : public QObject {
    Q_OBJECT
public:
    enum class FooterState { Idle, NoMoreData };
    static constexpr qsizetype PostFillCount = 20;

    explicit VZClassListPager(QObject* parent = nullptr);

    VZConfigPtr vzSconfig;
    qint64 tmpClickNum = 0;
    qint64 tmpvzpageNum = 0;
    QList<VZListModelPtr> vzcomic_Arr;
    // Titles take the source's id whatever the answer carried (the video category page).
    bool stampsSourceId = false;

    FooterState footerState() const { return m_footer; }
    bool isLoading() const { return m_loading; }
    // Whether a first-page load has been answered since the last reload, and the error of the last
    // answer (null when it succeeded): an empty list then says why it is empty.
    bool hasAnswer() const { return m_answered; }
    const VZNetErrorPtr& lastError() const { return m_lastError; }
    quint64 generation() const { return m_generation; }
    qsizetype categoryCount() const;
    bool isPost() const;

    // Loads category index from its first page; false when there is nothing to ask (no source,
    // no such category): the list is empty and the header stops.
    bool VZ_Class_getData(qint64 index);
    // Asks for the next page of the selected category; false while a page is on its way or
    // there is no category.
    bool getNextData();

    // The answers (the engine's completions come here; tests call them directly).
    void takeGetAnswer(quint64 generation, const QList<VZListModelPtr>& titles, bool paged,
        const VZNetErrorPtr& error = nullptr);
    void takePostAnswer(
        quint64 generation, const QList<VZListModelPtr>& titles, const VZNetErrorPtr& error = nullptr);

signals:
    void listChanged(); // the grid reloads
    void headerEnded(); // the pull-to-refresh control stops
    void footerStateChanged(VZClassListPager::FooterState state);

private:
    void send();
    void setFooter(FooterState state);
    void append(const QList<VZListModelPtr>& titles);
    void takeError(const VZNetErrorPtr& error);

    FooterState m_footer = FooterState::Idle;
    bool m_loading = false;
    bool m_answered = false;
    VZNetErrorPtr m_lastError;
    quint64 m_generation = 0;
};
