/*
 * Shows one page of a paged chapter. setModel stores the shared model and the indices and builds
 * the subviews on first use from the widget's size. It then picks the text frame, shows the page's
 * content or clears it, fills both labels and takes the background colour that paintEvent fills
 * with. The text view and labels let mouse events pass through to the widgets beneath.
 */
#include "readers/novel/VZReadViewController.h"

#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZPageReadModel.h"
#include "readers/novel/VZPageReadView.h"
#include "readers/novel/VZPageTurnRules.h"

#include <QLabel>
#include <QPainter>

VZReadViewController::VZReadViewController(QWidget* parent)
    : KSViewController(parent)
{
    setPrefersNavigationBarHidden(true);
}

void VZReadViewController::loadUI(const QSizeF& screen)
{
    resize(screen.toSize());
    m_readView = new VZPageReadView(this);
    m_readView->setGeometry(VZNovelGeometry::textFrame(screen).toRect());
    QFont font;
    font.setPixelSize(13);
    const QString style = QStringLiteral("color: #93908B; background: transparent;");
    m_chapterNameLab = new QLabel(this);
    m_chapterNameLab->setTextFormat(Qt::PlainText);
    m_chapterNameLab->setFont(font);
    m_chapterNameLab->setStyleSheet(style);
    m_chapterNameLab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_chapterNameLab->setGeometry(VZNovelGeometry::chapterNameFrame(screen).toRect());
    m_numLab = new QLabel(this);
    m_numLab->setTextFormat(Qt::PlainText);
    m_numLab->setFont(font);
    m_numLab->setStyleSheet(style);
    m_numLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_numLab->setGeometry(VZNovelGeometry::pageNumberFrame(screen).toRect());
    for (QWidget* w : { static_cast<QWidget*>(m_readView), static_cast<QWidget*>(m_chapterNameLab),
             static_cast<QWidget*>(m_numLab) })
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VZReadViewController::setModel(
    const std::shared_ptr<const VZPageReadModel>& model, int lookBookIndex, int pageIndex)
{
    m_model = model;
    m_lookBookIndex = lookBookIndex;
    m_pageIndex = pageIndex;
    if (!m_readView)
        loadUI(size());
    // The frame shrinks to clear the bars only when the model asks for it with clearOfBars.
    m_readView->setGeometry((model && model->clearOfBars ? VZNovelGeometry::textFrameClearOfBars(size())
                                                         : VZNovelGeometry::textFrame(size()))
                                .toRect());
    // With no model the text clears, but the labels and background keep their last values.
    if (!model) {
        m_readView->clearContent();
        return;
    }
    // An index with no content clears the text, while the name and page labels are still set.
    if (const auto page = model->getContentAtt(pageIndex))
        m_readView->setContent(*page);
    else
        m_readView->clearContent();
    m_chapterNameLab->setText(model->tmpTitleStr);
    m_numLab->setText(VZPageTurnRules::pageLabel(pageIndex, model->pageCount()));
    m_backColor = model->backColor;
    update();
}

void VZReadViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
}
