#include "pages/feature_selector/feature_selector_page.h"

#include "core/clock.h"
#include "i18n/translation_lookup.h"
#include "pages/feature_selector/feature_chip.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/page_window.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kContentPadding = theme::spacing::l;
constexpr int kGap = theme::spacing::m;

// The chip's text: the rating's label (a translation key) or, without one, the feature's name.
QString chipText(const CandidatesResult &candidate)
{
    return candidate.label ? localizedText(*candidate.label) : candidate.feature.name;
}

} // namespace

FeatureSelectorPage::FeatureSelectorPage(FeatureSelectorArguments arguments,
                                         FeatureSelectorHooks hooks, QWidget *parent)
    : QWidget(parent)
    , PageLifecycleMixin(this)
    , m_features(std::move(arguments.features))
    , m_screenTexts(std::move(arguments.screenTexts))
    , m_clipboard(std::move(arguments.clipboard))
    , m_version(arguments.version)
    , m_hooks(std::move(hooks))
    , m_content(new QWidget)
    , m_instructions(new QLabel)
{
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "surface", u"page"_s);
    setFocusPolicy(Qt::StrongFocus);

    m_content->setObjectName(u"content"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
    column->setSpacing(kGap);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *instructionBox = new QFrame(m_content);
    instructionBox->setObjectName(u"instructions"_s);
    AppTheme::setVariant(instructionBox, "surface", u"muted"_s);
    auto *boxLayout = new QHBoxLayout(instructionBox);
    boxLayout->setContentsMargins(theme::spacing::m, theme::spacing::s, theme::spacing::m,
                                  theme::spacing::s);
    m_instructions->setParent(instructionBox);
    m_instructions->setObjectName(u"instructionText"_s);
    m_instructions->setAlignment(Qt::AlignCenter);
    m_instructions->setText(kInstructions);
    QFont small = m_instructions->font();
    small.setPixelSize(theme::fontSize::caption);
    m_instructions->setFont(small);
    QPalette palette = m_instructions->palette();
    palette.setColor(QPalette::WindowText, theme::color(theme::colors::textSecondary));
    m_instructions->setPalette(palette);
    boxLayout->addWidget(m_instructions);
    column->addWidget(instructionBox);

    auto *row = new QHBoxLayout;
    row->setSpacing(kGap);
    row->addStretch();
    for (qsizetype i = 0; i < m_features.size(); ++i) {
        const CandidatesResult &candidate = m_features.at(i);
        auto *chip = new FeatureChip(candidate.feature.icon, chipText(candidate), m_content);
        const int index = int(i);
        connect(chip, &FeatureChip::clicked, this, [this, index] {
            setSelectedIndex(index);
            confirm();
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addStretch();
    column->addLayout(row);

    auto *body = new QWidget;
    auto *centring = new QVBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch();
    centring->addWidget(m_content, 0, Qt::AlignHCenter);
    centring->addStretch();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(wrapWithLifecycleDetector(body));

    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &FeatureSelectorPage::render);
    render();

    // Escape and a lost focus close the chooser: it needs no title bar, and it stays unseen until
    // the window is fitted to it.
    m_window = &PageWindow::of(this);
    m_window->titleBarHidden = true;
    m_window->skipTaskbar = true;
    m_window->opacity = 0;
    m_window->onBlur = [this] {
        onWindowBlur();
    };

    // After the first frame, as the page's start-up runs once it is on screen.
    QTimer::singleShot(0, this, &FeatureSelectorPage::setUpWindow);
    // Decided once here, not on every redraw: a single candidate runs exactly once.
    if (m_features.size() == 1)
        confirm();
}

FeatureSelectorPage::~FeatureSelectorPage() = default;

QSize FeatureSelectorPage::windowSizeFor(QSize content)
{
    return {qMax(content.width() + kWindowExtraWidth, kMinimumWindowWidth),
            content.height() + kWindowExtraHeight};
}

void FeatureSelectorPage::render()
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setText(chipText(m_features.at(i)));
        m_chips.at(i)->setSelected(i == m_selectedIndex);
    }
}

void FeatureSelectorPage::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    render();
}

void FeatureSelectorPage::changeIndex()
{
    moveRight();
}

void FeatureSelectorPage::moveLeft()
{
    const int count = int(m_features.size());
    if (count == 0)
        return;
    setSelectedIndex((m_selectedIndex - 1 + count) % count);
}

void FeatureSelectorPage::moveRight()
{
    const int count = int(m_features.size());
    if (count == 0)
        return;
    setSelectedIndex((m_selectedIndex + 1) % count);
}

void FeatureSelectorPage::keyPressEvent(QKeyEvent *event)
{
    // Holding a key down moves once: repeats pass on unhandled.
    if (event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Q:
        changeIndex();
        break;
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        confirm();
        break;
    case Qt::Key_Escape:
        back();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FeatureSelectorPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(theme::color(theme::colors::windowOutline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FeatureSelectorPage::confirm()
{
    if (m_features.isEmpty()) {
        back();
        return;
    }
    if (m_confirmed || m_leaving)
        return;
    m_confirmed = true;
    const CandidatesResult candidate = m_features.at(m_selectedIndex);
    // Out of the key or click handler: the feature's page may replace (and delete) this one.
    QTimer::singleShot(0, this, [this, candidate] { runFeature(candidate); });
}

void FeatureSelectorPage::runFeature(const CandidatesResult &candidate)
{
    // Copies: the feature's page may replace this one while the feature starts.
    const auto run = m_hooks.runCandidate;
    const QPointer<FeatureSelectorPage> alive(this);
    const Result<void> started = run
            ? run(candidate, m_screenTexts, m_clipboard, m_version.value_or(0))
            : Result<void>(fail(ErrorKind::Failed, u"no feature runner"_s));
    ZephoraManager::setExecuting(false);
    if (started)
        return; // the feature's own page takes over
    qDebug().noquote() << u"执行功能失败: "_s + started.error().message;
    if (alive)
        alive->back(); // gone: the route shown now owns the window
}

void FeatureSelectorPage::back()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_window->hideWindow();
    ZephoraManager::setExecuting(false);
    // From the event loop: going back deletes this page, which must not happen inside one of its
    // own key, click or window events.
    QTimer::singleShot(0, this, [this] {
        const auto goBack = m_hooks.goBack;
        if (goBack)
            goBack();
        ZephoraManager::setExecuting(false);
    });
}

void FeatureSelectorPage::onWindowBlur()
{
    if (m_hooks.currentRouteName && m_hooks.currentRouteName() == kRoute)
        back();
}

void FeatureSelectorPage::setUpWindow()
{
    m_window->update();
    scheduleFit();
}

void FeatureSelectorPage::scheduleFit()
{
    // Once the current frame is drawn, and a little later, so the layout has settled.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(intervals::scaled(kFitDelay), this,
                           &FeatureSelectorPage::fitWindowToContent);
    });
}

bool FeatureSelectorPage::contentLaidOut() const
{
    // Placed in the route host's window, or shown on its own; a page in neither has no layout
    // to measure yet.
    return (window() != this || isVisible()) && !m_content->sizeHint().isEmpty();
}

void FeatureSelectorPage::fitWindowToContent()
{
    ++m_fitAttempts;
    // A dismissed chooser must not bring its hidden window back before the route pops it.
    if (m_leaving)
        return;
    if (!m_hooks.currentRouteName || m_hooks.currentRouteName() != kRoute)
        return;
    if (!contentLaidOut()) {
        if (m_fitAttempts < kMaxFitAttempts) {
            QTimer::singleShot(intervals::scaled(kFitRetryDelay), this,
                               &FeatureSelectorPage::scheduleFit);
            return;
        }
        qDebug().noquote() << u"功能选择页布局未就绪，直接显示窗口"_s;
        m_window->opacity = 1;
        m_window->update();
        m_window->showWindow();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    m_content->ensurePolished();
    const QSize size = windowSizeFor(m_content->sizeHint());
    // The size is also the limit: one left by an earlier page must not keep the window larger
    // than its content.
    m_window->placement = PageWindow::Placement{size, size, {}};
    m_window->place();
    m_window->opacity = 1;
    m_window->update();
    m_window->showWindow();
    setFocus(Qt::OtherFocusReason);
}
