/*
 * Lays out one downloaded-chapter row: the name, an optional state text, an optional retry button
 * and a delete button at the right. The owner sets the name with setChapter and the state with
 * setState; setState also decides whether progress notifications may rewrite the state text.
 * Delete and retry taps run the delClick and retryClick callbacks. prepareForReuse clears the
 * callbacks and the state, so a recycled cell neither follows nor acts for its previous chapter.
 */
#include "library/downloads/VZHaveDownTableVCell.h"

#include "app/KSNotificationCenter.h"
#include "engine/VZEngineNotifications.h"
#include "records/VZChapterModel.h"

#include <QLabel>
#include <QPushButton>

VZHaveDownTableVCell::VZHaveDownTableVCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    nameLab = new QLabel(this);
    nameLab->setTextFormat(Qt::PlainText);
    delBtn = new QPushButton(QStringLiteral("删除"), this);
    delBtn->setFlat(true);
    delBtn->setStyleSheet(QStringLiteral("QPushButton { color: #999999; border: none; }"));
    connect(delBtn, &QPushButton::clicked, this, &VZHaveDownTableVCell::delBtnClick);
    stateLab = new QLabel(this);
    stateLab->setTextFormat(Qt::PlainText);
    stateLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stateLab->setStyleSheet(QStringLiteral("color: #DD5343; font-size: 12px;"));
    stateLab->hide();
    retryBtn = new QPushButton(QStringLiteral("重新下载"), this);
    retryBtn->setFlat(true);
    retryBtn->setStyleSheet(QStringLiteral("QPushButton { color: #429DD2; border: none; }"));
    retryBtn->hide();
    connect(retryBtn, &QPushButton::clicked, this, [this] {
        if (retryClick)
            retryClick();
    });
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_DownProgress, [this](const KSNotification& note) {
            const QVariantList parts = note.object.toList();
            // QList::value returns a default for a missing index, so a short list yields a null
            // chapter and is ignored.
            const auto chapter = parts.value(1).value<VZChapterModelPtr>();
            // An empty m_chapterUrl, as for a finished chapter or a reused cell, turns progress
            // updates off.
            if (chapter && !m_chapterUrl.isEmpty() && chapter->vzchapter_Url == m_chapterUrl)
                stateLab->setText(parts.value(0).toString());
        });
}

void VZHaveDownTableVCell::setChapter(const QString& name, bool current)
{
    nameLab->setText(name);
    nameLab->setStyleSheet(current ? QStringLiteral("color: #DD5343;") : QStringLiteral("color: black;"));
}

void VZHaveDownTableVCell::setState(const QString& chapterUrl, const QString& text, bool canRetry)
{
    // Progress is followed only while there is state text; a finished chapter clears the URL.
    m_chapterUrl = text.isEmpty() ? QString() : chapterUrl;
    stateLab->setText(text);
    stateLab->setVisible(!text.isEmpty());
    retryBtn->setVisible(canRetry);
    // Relayout is needed because the visible parts decide the name's width.
    layoutParts();
}

void VZHaveDownTableVCell::delBtnClick()
{
    if (delClick)
        delClick();
}

void VZHaveDownTableVCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    delClick = nullptr;
    retryClick = nullptr;
    setState(QString(), QString(), false);
}

void VZHaveDownTableVCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    if (!retryBtn)
        return;
    const int w = width();
    const int right = w - 65;
    int nameEnd = right - 5;
    // isVisibleTo checks visibility relative to the cell, so layout works before the cell itself
    // is shown. For width 375 with both shown, delete is at 310, retry at 235, the state at 135,
    // and the name spans 15..135.
    if (retryBtn->isVisibleTo(this)) {
        retryBtn->setGeometry(right - 75, (height() - 30) / 2, 72, 30);
        nameEnd = right - 75;
    }
    if (stateLab->isVisibleTo(this)) {
        stateLab->setGeometry(nameEnd - 100, 0, 96, height());
        nameEnd -= 100;
    }
    // qMax keeps the name's width from going negative in narrow cells.
    nameLab->setGeometry(15, 0, qMax(0, nameEnd - 15), height());
    delBtn->setGeometry(right, (height() - 30) / 2, 55, 30);
}
