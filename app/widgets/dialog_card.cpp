/*
 * Makes a dialog frameless and see-through and fills it with one card, which fitDesktop() switches
 * between a shadowed and a plain look.
 */
#include "widgets/dialog_card.h"

#include "core/host.h"
#include "host_api/compositor.h"
#include "theme/app_theme.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

// The dialog must not have a layout yet, as the card installs its own.
DialogCard::DialogCard(QDialog &dialog, int margin, const Shadow &shadow)
    : QFrame(&dialog)
    , m_outer(new QVBoxLayout(&dialog))
    , m_shadow(new QGraphicsDropShadowEffect(this))
    , m_margin(margin)
{
    // Changing the flags hides a window that is already visible, so the card belongs in the
    // dialog's constructor.
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setAttribute(Qt::WA_TranslucentBackground);
    m_outer->setContentsMargins(margin, margin, margin, margin);
    m_outer->addWidget(this);
    m_shadow->setColor(shadow.color);
    m_shadow->setBlurRadius(shadow.blurRadius);
    m_shadow->setOffset(shadow.offset);
    setGraphicsEffect(m_shadow);
}

bool DialogCard::desktopShowsThrough()
{
    const std::shared_ptr<Compositor> compositor = host::plugin<Compositor>();
    return !compositor || compositor->isRunning();
}

void DialogCard::fitDesktop()
{
    const bool plain = !desktopShowsThrough();
    // m_plain starts false, matching what the constructor set up.
    if (plain == m_plain)
        return;
    m_plain = plain;
    const int margin = plain ? 0 : m_margin;
    m_outer->setContentsMargins(margin, margin, margin, margin);
    m_shadow->setEnabled(!plain);
    AppTheme::setVariant(this, "plain", plain);
}
