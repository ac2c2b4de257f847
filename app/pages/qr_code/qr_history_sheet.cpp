/*
 * Lays out a top bar and a scrolling list in the overlay's panel and rebuilds the list from the
 * provider's generated entries. The delete and clear-all buttons do not touch the rows: they only
 * ask the provider, and the list follows when its changed signal runs the render step. Taps and
 * downloads are passed on to the callbacks given by the owner.
 */
#include "pages/qr_code/qr_history_sheet.h"

#include "core/detach.h"
#include "i18n/translation_lookup.h"
#include "pages/qr_code/qr_history_row.h"
#include "providers/qr_code_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/release_later.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QrHistorySheet::QrHistorySheet(QrCodeProvider &qr, Actions actions, QWidget *window)
    : QrSheetOverlay(0.6, 0.6, true, window)
    , m_qr(qr)
    , m_actions(std::move(actions))
    , m_clearAll(new QToolButton(panel()))
    , m_rows(new QVBoxLayout)
{
    setObjectName(u"qrHistorySheet"_s);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                               theme::spacing::l);
    auto *top = new QHBoxLayout;
    auto *back = new QToolButton(panel());
    back->setObjectName(u"qrHistoryBack"_s);
    back->setAutoRaise(true);
    back->setIcon(MaterialIcon::icon(u"arrow_back"_s, theme::color(theme::colors::textPrimary)));
    back->setIconSize(QSize(20, 20));
    connect(back, &QToolButton::clicked, this, [this] {
        // The signal goes out while the sheet is still whole. deleteLater waits for the event
        // loop, so this click handler can finish first, and hide removes the sheet from view at
        // once.
        Q_EMIT closed();
        deleteLater();
        hide();
    });
    m_clearAll->setObjectName(u"qrHistoryClearAll"_s);
    m_clearAll->setAutoRaise(true);
    m_clearAll->setToolTip(localizedText(u"clear_all"_s));
    m_clearAll->setIcon(
            MaterialIcon::icon(u"cleaning_services"_s, theme::color(theme::colors::textSecondary)));
    m_clearAll->setIconSize(QSize(20, 20));
    connect(m_clearAll, &QToolButton::clicked, this, [this] { core::detach(m_qr.clear()); });
    top->addWidget(back);
    top->addStretch(1);
    top->addWidget(m_clearAll);
    layout->addLayout(top);

    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    contentLayout->addLayout(m_rows);
    m_empty = makeQrEmptyHint(localizedText(u"no_history"_s), content);
    // While visible, the hint's stretch takes the free height. A hidden widget takes no room, so
    // with rows present the spacer below absorbs the rest and the rows stay at the top.
    contentLayout->addWidget(m_empty, 1);
    contentLayout->addStretch(0);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    connect(&m_qr, &QrCodeProvider::changed, this, &QrHistorySheet::render);
    // The signal reports only later changes, so the first fill is done by hand.
    render();
}

void QrHistorySheet::render()
{
    const QList<QrHistoryItem> generated = m_qr.historyOfType(QrHistoryItem::kGenerate);
    // Both states are set before the early return below: on the first call with an empty history,
    // ids equals the still empty m_shown and nothing after that point runs.
    m_clearAll->setEnabled(!generated.isEmpty());
    m_empty->setVisible(generated.isEmpty());
    QStringList ids;
    for (const QrHistoryItem &item : generated)
        ids.append(item.udid);
    // The same udids in the same order keep the present rows, so a change that only concerns
    // entries of another type rebuilds nothing.
    if (ids == m_shown)
        return;
    m_shown = ids;
    // A row may be running the click that led here: take the rows out now, delete them later.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        widgets::releaseLater(item->widget());
        // takeAt hands over the layout item, which does not own its widget, so the two are
        // released separately. The separator lines are items here too and go the same way.
        delete item;
    }
    for (qsizetype i = 0; i < generated.size(); ++i) {
        // A line goes before each row but the first: three entries get two lines.
        if (i > 0) {
            auto *line = new QFrame(panel());
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color: "_s
                                + theme::cssColor(theme::color(theme::colors::border)));
            m_rows->addWidget(line);
        }
        const QrHistoryItem &item = generated.at(i);
        QrHistoryRow::Actions actions;
        // The callbacks outlive this loop and its list, so they capture copies of the text and
        // udid. Tap and download are set on each row even if the owner gave none, which keeps the
        // thumbnail; copy stays unset, so there is no copy button.
        actions.tap = [this, text = item.text] {
            if (m_actions.tap)
                m_actions.tap(text);
        };
        actions.download = [this, text = item.text] {
            if (m_actions.download)
                m_actions.download(text);
        };
        actions.remove = [this, udid = item.udid] {
            core::detach(m_qr.removeAt(udid));
        };
        m_rows->addWidget(new QrHistoryRow(item, std::move(actions), panel()));
    }
}
