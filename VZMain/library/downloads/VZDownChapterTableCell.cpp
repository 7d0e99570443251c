/*
 * Draws one chapter row of the download chooser: a title label on the left and a status label on
 * the right. Both the owning screen and live progress notifications write to the status label. The
 * constructor subscribes to progress reports, and takeProgress keeps only those whose chapter URL
 * matches vzChapter_moel, so a reused cell shows only its current chapter's progress. Clicks on
 * the status label are caught by the event filter and passed to clickBlcok. prepareForReuse clears
 * the chapter, the callback and the chosen tint, so a recycled cell never acts for its previous
 * row.
 */
#include "library/downloads/VZDownChapterTableCell.h"

#include "app/KSNotificationCenter.h"
#include "engine/VZEngineNotifications.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

VZDownChapterTableCell::VZDownChapterTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    chapterTitleLab = new QLabel(this);
    chapterTitleLab->setTextFormat(Qt::PlainText);
    downProgressLab = new QLabel(this);
    downProgressLab->setTextFormat(Qt::PlainText);
    downProgressLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    downProgressLab->installEventFilter(this);
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_DownProgress, [this](const KSNotification& note) {
            // The notification object is read as a list of the status text, then the chapter;
            // shorter lists are ignored rather than read out of range.
            const QVariantList parts = note.object.toList();
            if (parts.size() >= 2)
                takeProgress(parts.at(0).toString(), parts.at(1).value<VZChapterModelPtr>());
        });
    layoutParts();
}

void VZDownChapterTableCell::setChosen(bool chosen)
{
    m_chosen = chosen;
    update();
}

void VZDownChapterTableCell::takeProgress(const QString& text, const VZChapterModelPtr& chapter)
{
    // A missing chapter on either side, or a different URL, means the report belongs to another
    // row, so the label keeps what the table set.
    if (!chapter || !vzChapter_moel || chapter->vzchapter_Url != vzChapter_moel->vzchapter_Url)
        return;
    downProgressLab->setText(text);
}

void VZDownChapterTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    vzChapter_moel.reset();
    clickBlcok = nullptr;
    m_chosen = false;
}

void VZDownChapterTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    if (!chapterTitleLab)
        return;
    // The title runs from x 15 to 110 short of the right edge, and the status is 90 wide starting
    // 105 from the right; for width 375 the title spans 15..265 and the status 270..360.
    chapterTitleLab->setGeometry(15, 0, width() - 15 - 110, height());
    downProgressLab->setGeometry(width() - 105, 0, 90, height());
}

bool VZDownChapterTableCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == downProgressLab && event->type() == QEvent::MouseButtonRelease) {
        if (clickBlcok)
            clickBlcok();
        // The release is consumed even when no callback is set, so the status label never passes
        // it on.
        return true;
    }
    return KSTableViewCell::eventFilter(watched, event);
}

void VZDownChapterTableCell::paintEvent(QPaintEvent* event)
{
    KSTableViewCell::paintEvent(event);
    // The chosen tint is a blue at 30% opacity painted over the base drawing, so the row's text
    // stays visible beneath it.
    if (m_chosen) {
        QPainter p(this);
        QColor blue(0x42, 0x9D, 0xD2);
        blue.setAlphaF(0.3);
        p.fillRect(rect(), blue);
    }
}
